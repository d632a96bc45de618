#pragma once

// Developer scene "DemoTextsSounds": translated labels (an argument, an underline, capitals),
// a language button that cycles through the shipped languages and saves the choice, buttons
// for sounds, music and the two master volumes. Escape quits.
//   game --scene DemoTextsSounds

#include <string>
#include <vector>

#include "engine/Object.h"
#include "framework/Signal.h"
#include "player/profile/ProfileRecords.h"

class LocalizationText;

class DemoTextsSounds : public engine::ComponentT<DemoTextsSounds> {
  public:
    static constexpr const char* SceneName = "DemoTextsSounds";
    // The languages the language button cycles through.
    static const std::vector<Language>& Languages();

    LocalizationText* soundVolumeLabel = nullptr;
    LocalizationText* musicVolumeLabel = nullptr;

    void NextLanguage();
    void PlayNextSound();
    void PlayMusic();
    void StopMusic();
    void NextSoundVolume();
    void NextMusicVolume();

    void Start() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void ShowVolumes();
    void SaveProfile();
    int languageChanges_ = 0;
    int saves_ = 0;
    std::size_t nextSound_ = 0;
    GEventListenerToken languageToken_{};
    GEventListenerToken backToken_{};
    bool listening_ = false;
};

void RegisterDemoTextsSoundsScene();
