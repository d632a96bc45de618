#pragma once

// The searching pop-up: the own card, the time searched and an estimate, the
// reel of opponent cards and a cancel button while matchmaking runs.
//
//   SearchingPopUp::DoOnClose = [] { ... };                  // the opener's wait
//   PopUp_Template::ShowAdvancedPopUp(SearchingPopUp::ALIAS);
//
// A game announced hides the cancel button and the times and plays
// "gameFound"; once the match is ready the reel comes to rest on the opponent
// and, "SEARCH_WAIT_TIME" seconds later, the music stops, the pop-up closes and
// the match scene is loaded after the opener's DoOnClose. An empty
// announcement closes it: before a game was announced (the search was
// dropped), or after one whose match never became ready (with a toast). The
// back key runs the cancel path, never a bare close, so the player is never
// left queued behind a closed pop-up.

#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "framework/time/DateTime.h"
#include "match3/records/GameData.h"
#include "ui/popups/PopUps.h"

namespace engine {
class Image;
class Label;
}  // namespace engine
class TButton;
class Template_Animation_UIPanel;
class SearchingScrollingImages;
class VelmorUser;

class SearchingPopUp : public engine::ComponentT<SearchingPopUp, AdvancedPopUp> {
  public:
    static constexpr const char* ALIAS = "SearchingPopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/SearchingPopUp";
    static constexpr const char* MATCHMAKING = "Matchmaking";  // the screen tag

    // Run once the pop-up has closed; set by the opener, extended here when a
    // match is ready.
    static inline std::function<void()> DoOnClose;

    // What the pop-up needs of the game; each default is the game's own.
    struct Hooks {
        std::function<void()> removePlayerFromQueue;           // the facade's
        std::function<std::optional<GameData>()> currentMatch;  // the facade's current match
        std::function<std::optional<VelmorUser>()> ownUser;    // the profile's user
        std::function<float()> botWaitTime, searchWaitTime;    // remote settings
        std::function<int()> gamesPlayed;                      // the "Games" balance
        std::function<void()> changeToGame;                    // the loading screen into "Game"
    };
    static void SetHooks(Hooks hooks);
    static void ResetHooks();
    // The screen analytics event (games played, screen tag); none by default.
    static inline std::function<void(int gamesPlayed, const std::string& tag)> ScreenAnalytics;
    // Sent just before the match scene loads (the tutorial's loading analytics).
    static inline std::function<void()> LoadingLevel;

    Template_Animation_UIPanel* animator = nullptr;
    TButton* closeBtn = nullptr;
    engine::Label* findingOpponentText = nullptr;
    engine::Label* gameFoundText = nullptr;
    engine::Label* elapsedTimeText = nullptr;
    engine::Label* estimatedTimeText = nullptr;
    engine::Image* p1Photo = nullptr;
    engine::Label* p1Name = nullptr;
    engine::Label* p1Points = nullptr;
    engine::Image* p1Flag = nullptr;
    SearchingScrollingImages* searchingScrollingImages = nullptr;
    DateTime initialDate;

    bool Interactable() const { return interactable; }
    void Interactable(bool value) { interactable = value; }

    void InitializePopUp() override;
    void ClosePopUp() override;
    void CancelSearch();
    // The steps run by events and ticks.
    void OnTick(const DateTime& now);
    void OnMatchGameFound(const std::string& gameID, bool isAgainstBot);
    void OnMatchGameFoundSuccess(const std::string& gameID);

    // Where it stands: searching, found, waiting to load, closing or closed.
    const char* StateName() const;
    int EstimateSeconds() const { return estimateSeconds_; }

    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    enum class State { Closed, Searching, Found, WaitingToLoad, Closing };
    void Bind();
    void Unsubscribe();
    void ShowOwnCard();
    void SetShown(engine::Label* label, bool shown);
    void SetTimesShown(bool shown);
    void StopWaitTimer();
    void ListenForRelease();

    bool interactable = false;
    State state_ = State::Closed;
    int tickId_ = 0;
    uint32_t waitTimer_ = 0;
    int estimateSeconds_ = 0;
    int opening_ = 0;  // counts openings, so a late photo of an earlier one is dropped
    GEventListenerToken foundToken_, successToken_, releaseToken_, backToken_, languageToken_;
    bool bound_ = false;
    std::string lastToast_;
};

// The template "PopUpPrefabs/SearchingPopUp" (its canvas, the panel and cards),
// built in the project's art.
void RegisterSearchingPopUp();
