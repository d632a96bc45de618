#pragma once
// The ads test console of a development build (scene "AdmobTestScene"): the live state of the
// default banner, interstitial and rewarded video, buttons to load, show and check each of
// them, and a stamped line ("HH:MM:SS text", local time) for every ad event and every load
// answer, newest on top.
//
//   TestAdmob* console = ...;        // fields set by the scene
//   console->Interstitial_LoadAd();  // "Cargando Interstitital" stands before the events it raised
//   console->Rewarded_Check();       // "Rewarded Behaviour said: Show Ad"
//
// The console listens to the ads manager's nineteen static events while it is enabled, and
// takes every handler off again when it is switched off, whether or not the manager still
// exists (the events outlive it).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Color.h"
#include "framework/time/DateTime.h"
#include "monetization/ads/AdWrappers.h"

namespace engine {
class Label;
}

class TestAdmob : public engine::ComponentT<TestAdmob> {
  public:
    // The console lines, oldest first; made empty when the console starts.
    std::optional<std::vector<std::string>> lines;
    engine::Weak<engine::Label> console;
    engine::Weak<engine::Label> BannerStatus, InterstitialStatus, RewardedStatus;
    engine::Weak<engine::Label> ShowHideBannerText;
    engine::Weak<engine::GameObject> Banner_Show_Button, Banner_LoadAd_Button;
    engine::Weak<engine::GameObject> Interstitial_Show_Button, Interstitial_LoadAd_Button, Interstitial_LoadShowAd_Button;
    engine::Weak<engine::GameObject> Rewarded_Show_Button, Rewarded_LoadAd_Button, Rewarded_LoadShowAd_Button;
    engine::Weak<engine::GameObject> Rewarded_LoadingVisuals;

    static constexpr engine::Color kRed{1, 0, 0, 1};
    static constexpr engine::Color kYellow{1, 0.92156863f, 0.015686275f, 1};
    static constexpr engine::Color kGreen{0, 1, 0, 1};
    static constexpr engine::Color kMagenta{1, 0, 1, 1};

    // Buttons.
    void Banner_LoadAd();
    void Interstitial_LoadAd();
    void Rewarded_LoadAd();
    void Interstitial_LoadShow();
    void Rewarded_LoadShow();
    void Banner_Show();
    void Interstitial_Show();
    void Rewarded_Show();
    void Interstitial_Check();
    void Rewarded_Check();
    void GoToMenu();
    // The three statuses now, or two frames later.
    void RefresAllStatus(bool nextFrame);
    void RefreshBannerStatus();
    void RefreshInterstitialStatus();
    void RefreshRewardedStatus();

    // Console.
    void AddLine(const std::string& line);
    // At `pos` (clamped to the list), stamped with `dtime` or, without it, with the time now.
    void InsertLineAt(const std::string& line, std::size_t pos, std::optional<DateTime> dtime = std::nullopt);
    void RefreshConsole();
    static std::string ToHourTimeString(int amount);
    // "HH:MM:SS" of a local time.
    static std::string Stamp(const DateTime& local);

    // The answer lines of a load, by kind ("" where the answer prints none).
    static std::string BannerAnswerLine(LoadAdResponse r);
    static std::string InterstitialAnswerLine(LoadAdResponse r);
    static std::string RewardedAnswerLine(LoadAdResponse r);
    static std::string BehaviourLine(const std::string& kind, AdVideoBehaviourResponse r);

    // Handlers on the manager's events now (tests and the dump).
    std::size_t Subscribed() const { return handlers_.size(); }

    void Start() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    struct Handler {
        AdEvent* event;
        int token;
    };
    void Subscribe();
    void Unsubscribe();
    void LoadAnswer(LoadAdResponse (*load)(bool), bool playAfter, std::string (*line)(LoadAdResponse),
                    void (TestAdmob::*refresh)());
    static void SetStatus(engine::Label* label, const std::string& text, engine::Color color);
    static void Switch(const engine::Weak<engine::GameObject>& go, bool on);
    engine::Routine PeriodicRefresh();
    engine::Routine RedrawNextFrame();
    engine::Routine RefreshInTwoFrames();

    std::vector<Handler> handlers_;
    bool started_ = false;
    bool redrawPending_ = false;
    engine::Coroutine periodic_;
};

// A button that opens the ads test console and one that leaves it.
class AdTesterMenuButton : public engine::ComponentT<AdTesterMenuButton> {
  public:
    static constexpr const char* SceneName = "AdmobTestScene";
    static void GoToAdTestScene();
    static void BackToMenu();
};

// Registers the scene "AdmobTestScene" (call only in a development build).
void RegisterAdmobTestScene();
