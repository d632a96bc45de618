/*
 * Builds and runs a demo screen for localized texts, sounds, music and volumes. The scene builder
 * at the end creates the widgets and ties each button to a method of the component through a weak
 * reference. Those methods change the localization or the sound system first, then copy the result
 * into the player's profile and save it. The sound system and the profile are looked up on every
 * use, and the screen keeps working when either is absent. Start subscribes to the language signal
 * and the back key, and OnDestroy undoes both.
 */
#include "ui/sound/DemoTextsSounds.h"

#include <algorithm>
#include <cmath>

#include "engine/Application.h"
#include "engine/Scene.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/BackKey.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/sound/SoundSystem.h"
#include "ui/widgets/Builders.h"

namespace {

constexpr engine::Color kPale{235 / 255.f, 240 / 255.f, 1, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr float kWidth = 1080;
constexpr float kHeight = 1920;

// Played in this order by PlayNextSound, which takes the count from the array, so entries can be
// added or removed here alone.
const char* kSounds[] = {"coin", "buy", "gameFound", "match3", "explode_bomb", "newLevel",
                         "rouletteWin", "youWin", "kingdog", "sugarTimeSplash"};

// A child of the column, centred horizontally, its centre `y` units below the top.
engine::GameObject* Place(const std::string& name, engine::GameObject* parent, float y, float w,
                          float h) {
    return widgets::Node(name, parent, {0.5f, 1}, {0, -y}, {w, h});
}

LocalizationText* Text(engine::GameObject* go, const std::string& key, int size, engine::Color color,
                       bool bold = false) {
    // The text may shrink to half its size to fit longer translations, but not below 10: a title
    // of 84 goes down to 42 at most.
    return widgets::AddLocalizedLabel(go, key, "",
                                      {.size = size,
                                       .outline = 2,
                                       .minSize = std::max(10, size / 2),
                                       .outlineColor = {0.1f, 0.12f, 0.25f, 1},
                                       .style = bold ? engine::FontBold : engine::FontNormal},
                                      color);
}

// Returns the label and not the button, because the volume buttons need their text rewritten
// later.
LocalizationText* MakeButton(engine::GameObject* column, const std::string& name,
                             const std::string& sprite, const std::string& key, float y,
                             std::function<void()> onClick) {
    engine::GameObject* go = Place(name, column, y, 820, 124);
    widgets::AddImage(go, sprite, {.sliced = true, .raycastTarget = true});
    auto* button = go->AddComponent<engine::Button>();
    button->AddListener([onClick] {
        // The click sound is requested before the action, so on a volume button it is started
        // before the volume changes. The sound system is looked up at the time of the click, not
        // when the button is built.
        if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias("click");
        onClick();
    });
    // Stretched over the button with a margin: 820x124 less 40 and 16 leaves 780x108 for the text.
    engine::GameObject* label = widgets::Node("Label", go, {0, 0}, {1, 1}, {0, 0}, {-40, -16});
    return Text(label, key, 46, kWhite, true);
}

// Rounds to the nearest whole number, because a float slightly under its value would lose one if
// it were cut off: 0.5 gives "50".
std::string Percent(float v) {
    return std::to_string(static_cast<int>(std::lround(v * 100)));
}

// Steps 1, 0.5, 0 and back to 1. The limits lie halfway between the steps, so a volume from
// elsewhere joins the cycle at the nearest one: 0.8 is treated as 1 and goes to 0.5, 0.3 is
// treated as 0.5 and goes to 0.
float NextVolume(float v) {
    if (v > 0.75f) return 0.5f;
    if (v > 0.25f) return 0;
    return 1;
}

}  // namespace

// The order here is the order in which the language button steps through them.
const std::vector<Language>& DemoTextsSounds::Languages() {
    static const std::vector<Language> list = {Language::English, Language::Spanish,
                                               Language::French,  Language::German,
                                               Language::Portuguese, Language::Russian};
    return list;
}

void DemoTextsSounds::Start() {
    // The signal outlives this component, so the listener holds a weak reference and does nothing
    // once the component is gone.
    engine::Weak<DemoTextsSounds> self(this);
    languageToken_ = Localization::OnLanguageChange.Add([self](Language) {
        if (DemoTextsSounds* d = self.Get()) ++d->languageChanges_;
    });
    // With a pop-up showing, the back key is left to it; otherwise it ends the program.
    backToken_ = BackKey::OnPress.Add([](bool popUpShowing) {
        if (!popUpShowing) engine::Application::Quit();
    });
    listening_ = true;
    ShowVolumes();
    PlayMusic();
}

void DemoTextsSounds::OnDestroy() {
    // A component destroyed before Start has no tokens to give back; the flag also makes a second
    // call harmless.
    if (!listening_) return;
    Localization::OnLanguageChange.Remove(languageToken_);
    BackKey::OnPress.Remove(backToken_);
    listening_ = false;
}

void DemoTextsSounds::SaveProfile() {
    ::Profile* profile = ProfileServices::Get().Profile_();
    // Counts only saves that succeeded; without a profile nothing is saved or counted.
    if (profile && profile->Save()) ++saves_;
}

void DemoTextsSounds::NextLanguage() {
    const auto& list = Languages();
    auto it = std::find(list.begin(), list.end(), Localization::SelectedLanguage());
    // The last language wraps round to the first, Russian to English. A selected language that is
    // not in the list also leads to the first, and testing for end() first keeps std::next from
    // stepping past it.
    const Language next = it == list.end() || std::next(it) == list.end() ? list.front() : *std::next(it);
    Localization::ChangeLanguage(next);
    // Written before SaveProfile, so that the save already contains the new choice.
    if (::Profile* profile = ProfileServices::Get().Profile_())
        profile->Settings.ChosenLanguage = next;
    SaveProfile();
}

void DemoTextsSounds::PlayNextSound() {
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias(kSounds[nextSound_]);
    // Moves on even when no sound system is there to play; after the tenth sound, index 9, it
    // returns to 0.
    nextSound_ = (nextSound_ + 1) % std::size(kSounds);
}

// Does nothing while this track is already playing, so repeated presses do not restart it. Start
// uses it as well, to begin the music with the screen.
void DemoTextsSounds::PlayMusic() {
    if (SoundSystem* s = SoundSystem::i(); s && !s->IsPlayingMusic("musicHome"))
        s->PlayMusicAlias("musicHome", false, 1.0f, 0.0f, nullptr);
}

void DemoTextsSounds::StopMusic() {
    if (SoundSystem* s = SoundSystem::i()) s->StopMusic(0.75f, nullptr);
}

// Without a sound system there is no volume to step from, so neither the profile nor the label is
// touched. The profile gets the value read back from the sound system, so both hold the same
// number even if the setter adjusts it.
void DemoTextsSounds::NextSoundVolume() {
    SoundSystem* s = SoundSystem::i();
    if (!s) return;
    s->MasterSoundVolume(NextVolume(s->MasterSoundVolume()));
    if (::Profile* profile = ProfileServices::Get().Profile_())
        profile->Settings.MasterSoundVolume(s->MasterSoundVolume());
    SaveProfile();
    ShowVolumes();
}

void DemoTextsSounds::NextMusicVolume() {
    SoundSystem* s = SoundSystem::i();
    if (!s) return;
    s->MasterMusicVolume(NextVolume(s->MasterMusicVolume()));
    if (::Profile* profile = ProfileServices::Get().Profile_())
        profile->Settings.MasterMusicVolume(s->MasterMusicVolume());
    SaveProfile();
    ShowVolumes();
}

// Passes the percentage as the argument of each label's text. With no sound system it shows 100,
// and a label that has not been assigned is skipped.
void DemoTextsSounds::ShowVolumes() {
    SoundSystem* s = SoundSystem::i();
    if (soundVolumeLabel)
        soundVolumeLabel->Translate(Language::Unknown, {Percent(s ? s->MasterSoundVolume() : 1)});
    if (musicVolumeLabel)
        musicVolumeLabel->Translate(Language::Unknown, {Percent(s ? s->MasterMusicVolume() : 1)});
}

void DemoTextsSounds::DumpState(nlohmann::json& out) const {
    out["language"] = Localization::LanguageToString(Localization::SelectedLanguage());
    out["languageChanges"] = languageChanges_;
    out["saves"] = saves_;
    // The two volumes are left out of the dump, not written as defaults, when there is no sound
    // system.
    if (SoundSystem* s = SoundSystem::i()) {
        out["masterSoundVolume"] = s->MasterSoundVolume();
        out["masterMusicVolume"] = s->MasterMusicVolume();
    }
}

// Only registers the builder; the objects are created when the scene is built. The background
// stretches with the canvas, while the column keeps its fixed size, so the offsets below hold on
// every screen shape.
void RegisterDemoTextsSoundsScene() {
    engine::SceneManager::RegisterScene(DemoTextsSounds::SceneName, [](engine::Scene&) {
        engine::GameObject* canvas = engine::GameObject::Create("DemoCanvas");
        widgets::AddScreenCanvas(canvas, 0);
        auto* demo = canvas->AddComponent<DemoTextsSounds>();

        widgets::AddImage(widgets::Stretch("Background", canvas), "Background_Menu", {.raycastTarget = true});

        // Everything else sits in a column of the reference size at the centre.
        engine::GameObject* column = engine::GameObject::Create("Column", canvas);
        engine::RectTransform::Of(column)->sizeDelta = {kWidth, kHeight};

        // Centred at 985 and 1690 high, the panel reaches from 140 to 1830 and so encloses
        // everything from the title to the hint at 1740.
        widgets::AddImage(Place("Panel", column, 985, 980, 1690), "PanelDark", {.sliced = true, .raycastTarget = true});

        Text(Place("Title", column, 240, 900, 120), "<DEMO_TITLE>", 84, kGold, true)->Format_alias =
            "title";
        // The argument for the text's placeholder, given as a string since that is what the
        // label's argument list holds.
        Text(Place("GamesLeft", column, 380, 900, 90), "<GAMES_LEFT>", 56, kPale)->oldArguments =
            std::vector<std::string>{"3"};
        engine::GameObject* underlined = Place("Underlined", column, 490, 900, 90);
        Text(underlined, "<DEMO_UNDERLINED>", 56, kPale);
        underlined->AddComponent<Underline>()->lineWidth = 1.2f;
        Text(Place("Capitals", column, 610, 900, 100), "<YOUR_TURN>", 64, kGold, true)->ForceAllCaps =
            true;
        Text(Place("LanguageCaption", column, 740, 900, 70), "<LANGUAGE>", 44, kPale);

        engine::Weak<DemoTextsSounds> d(demo);
        // Turns a method into a click handler that first checks that the component still exists.
        // The method pointer and the weak reference are copied into the handler, because this
        // builder has long returned when a click arrives.
        auto call = [d](void (DemoTextsSounds::*fn)()) {
            return [d, fn] {
                if (DemoTextsSounds* x = d.Get()) (x->*fn)();
            };
        };
        // The buttons follow each other every 150 units and are 124 high, which leaves a gap of
        // 26.
        MakeButton(column, "LanguageButton", "Button_Blue", "<DEMO_LANGUAGE_NAME>", 840,
                   call(&DemoTextsSounds::NextLanguage));
        MakeButton(column, "SoundButton", "Button_Green", "<DEMO_PLAY_SOUND>", 990,
                   call(&DemoTextsSounds::PlayNextSound));
        MakeButton(column, "MusicButton", "Button_Orange", "<DEMO_PLAY_MUSIC>", 1140,
                   call(&DemoTextsSounds::PlayMusic));
        MakeButton(column, "StopMusicButton", "Button_Red", "<DEMO_STOP_MUSIC>", 1290,
                   call(&DemoTextsSounds::StopMusic));
        // Kept in the component so that ShowVolumes can write the current percentage into it,
        // first from Start and then after each change.
        demo->soundVolumeLabel = MakeButton(column, "SoundVolumeButton", "Button_Grey",
                                            "<DEMO_SOUND_VOLUME>", 1440,
                                            call(&DemoTextsSounds::NextSoundVolume));
        demo->musicVolumeLabel = MakeButton(column, "MusicVolumeButton", "Button_Grey",
                                            "<DEMO_MUSIC_VOLUME>", 1590,
                                            call(&DemoTextsSounds::NextMusicVolume));
        Text(Place("BackHint", column, 1740, 900, 70), "<DEMO_BACK_HINT>", 40, kPale);
    });
}
