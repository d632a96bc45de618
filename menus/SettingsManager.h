#pragma once
// The older settings panel: a sound switch, a language button cycling through a fixed list,
// the privacy question, restore purchases, share and the terms page. No screen of the game
// opens it; the developer scene "SettingsManagerTest" does.

#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"
#include "framework/Haldo.h"
#include "player/profile/ProfileRecords.h"

#include "ui/widgets/SwitchController.h"

class SettingsManager : public engine::ComponentT<SettingsManager> {
  public:
    static inline engine::Weak<SettingsManager> instance;
    engine::Weak<engine::GameObject> mainPanel;
    engine::Weak<engine::Animator> mainAnimator;
    bool isMenuOpen = false;
    engine::Weak<Haldo::Block> block;
    bool pauseGame = false;
    engine::Weak<SwitchController> soundSwitch;
    std::vector<Language> languages;
    engine::Weak<engine::Button> changeLanguage;
    engine::Weak<engine::Label> languageText;
    int languageIndex = -1;
    engine::Weak<engine::Button> privacyButton;
    engine::Weak<engine::GameObject> privacyBlocker;
    engine::Weak<engine::Label> languageTitle, settingsText;

    float MasterSoundVol() const;
    void MasterSoundVol(float v);
    float MasterMusicVol() const;
    void MasterMusicVol(float v);
    bool UseNotifications() const;
    void UseNotifications(bool v);
    Language CurrentLanguage() const;
    void CurrentLanguage(Language language);

    static void Open();
    void CloseMenu();
    void NextLanguage();
    void RestorePurchases();
    void ShareButton();
    void PrivacyButton();
    void Translate(Language language);
    void ChangeLanguage(int index);
    void InitializeSwitchs();
    void CommitChanges();

    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(mainPanel);
        map.RemapField(mainAnimator);
        map.RemapField(block);
        map.RemapField(soundSwitch);
        map.RemapField(changeLanguage);
        map.RemapField(languageText);
        map.RemapField(privacyButton);
        map.RemapField(privacyBlocker);
        map.RemapField(languageTitle);
        map.RemapField(settingsText);
    }

  private:
    GEventListenerToken langToken_, langEditorToken_;
};

// The panel with its parts under `parent` (closed), its component on `parent`.
SettingsManager* BuildSettingsManager(engine::GameObject* parent);
