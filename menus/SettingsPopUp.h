#pragma once
// The settings pop-up, one-instance pop-up "SettingsPopUp": sound, music and notification
// toggles, a carousel of languages with two arrows, the privacy question for players in the
// EU and a restore-purchases button that stays hidden. Changes go to the profile's player
// settings, the sound system and the localization; a language change can discard the current
// level session.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "player/profile/ProfileRecords.h"
#include "ui/popups/PopUps.h"
#include "ui/screen/CanvasScaling.h"

class TButton;
class Template_Animation_UIPanel;

// One language entry of the carousel.
class LangSlate : public engine::ComponentT<LangSlate> {
  public:
    engine::Weak<engine::GameObject> ActiveGO, InactiveGO;
    engine::Weak<engine::RectTransform> MainRT;
    engine::Weak<engine::LayoutElement> myLE;
    engine::Weak<engine::CanvasGroup> myCG;
    bool active = false;
    bool ForceDeactive = false;

    void SetTo(bool Active);
    void ForceDeactivateAll(bool deactivate);
    void SetXPivot(float pivot);
    void SetScale(float scale);
    void FixMain();
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(ActiveGO);
        map.RemapField(InactiveGO);
        map.RemapField(MainRT);
        map.RemapField(myLE);
        map.RemapField(myCG);
    }
};

class SettingsPanelController_Template : public AdvancedPopUp {
  public:
    engine::Weak<Template_Animation_UIPanel> UI_Animator;
    bool Active = false;

    void InitializePopUp() override { OpenPopUp(); }
    virtual void OnEnabledPopUp() {}
    virtual void OpenPopUp();
    virtual void Initialize() = 0;

  protected:
    SettingsPanelController_Template() = default;
    SettingsPanelController_Template(const SettingsPanelController_Template&) = default;
};

class SettingsPanelController : public engine::ComponentT<SettingsPanelController, SettingsPanelController_Template> {
  public:
    bool autoCommit = true;
    bool discardSession = true;
    // The window's height with the privacy row and without it.
    static constexpr float kWindowHeight = 1220, kWindowHeightWithoutPrivacy = 1010;
    std::string buttonOnSprite = "Toggle_On", buttonOffSprite = "Toggle_Off";
    // The width of a toggle's knob and its margin: the label takes the rest of the toggle.
    static constexpr float kToggleKnobRoom = 106;
    struct Toggle {
        engine::Weak<engine::GameObject> row;
        engine::Weak<TButton> btn;
        engine::Weak<engine::Image> image;
        engine::Weak<engine::Label> text;
    };
    Toggle Sound, Music, Not;
    engine::Weak<engine::GameObject> Restore_Purchases_GO, Privacy_GO;
    engine::Weak<engine::GameObject> langLeftArrow, langRightArrow;
    engine::Weak<ScrollRectEnsureVisible> lang_scrollRect;
    std::vector<std::pair<Language, engine::Weak<LangSlate>>> lang_Dict;
    engine::Weak<TButton> closeBtn;
    engine::Weak<TButton> shareBtn;  // shares the game (its text) through the share sheet

    bool Changed = false;
    bool tempSound = false, tempMusic = false, tempNot = false;
    bool LangChanged = false;
    Language tempLang = Language::English;

    void ClosePopUp() override;
    void Initialize() override;
    virtual void CommitChanges();
    void Button_Sound();
    void Button_Music();
    void Button_Not();
    void Button_ChangeLanguage(LangSlate* sl);
    void UpdateGDPR();
    void RestorePurchases();
    void ShareButton();
    void ChangeSoundUI(bool on) { DrawToggle(Sound, on); }
    void ChangeMusicUI(bool on) { DrawToggle(Music, on); }
    void ChangeNotUI(bool on) { DrawToggle(Not, on); }
    void SelectLanguageUI(Language language);
    // The carousel's arrows: the next language to the left (-1) or right (+1) of the one now
    // nearest the middle slides to the middle; nothing past either end.
    void Button_LanguageArrow(int step);
    // The language whose entry is nearest the middle of the carousel (Unknown without entries).
    Language CentredLanguage() const;
    bool ArrowWatching() const { return static_cast<bool>(arrowWatch_); }
    // The carousel's arrows (left, right) at a horizontal scroll position.
    static std::pair<bool, bool> ArrowsShown(float x) { return {x > 0.3f, x < 0.7f}; }

    void Awake() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;
    SettingsPanelController() = default;
    SettingsPanelController(const SettingsPanelController& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void DrawToggle(Toggle& t, bool on);
    void Flip(bool& value, Toggle& t);
    engine::Routine ArrowWatcher();
    void CheckLangSlateTransparency(int childIndex, engine::GameObject* child, float alpha);
    // Lays the row out again (an entry's width may have changed) and centres the language's
    // entry; false when the carousel has no entry for it.
    bool CenterOnLanguage(Language language);
    engine::Coroutine arrowWatch_;
    bool closing_ = false;
    int discards_ = 0;
};

// Template "Menus/SettingsPopUp".
void RegisterSettingsPopUpTemplate();
// The carousel's languages, in order.
const std::vector<Language>& SettingsLanguages();
