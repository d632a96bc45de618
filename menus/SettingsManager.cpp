/*
 * Runs the older settings panel: a sound switch, a button that steps through the languages, a
 * privacy button and a full-screen block that closes the panel when tapped. The values live in the
 * current profile's PlayerConfig, which is looked up anew on each access, with defaults when there
 * is no profile. Volume changes are stored first and then passed to the sound system by
 * CommitChanges. BuildSettingsManager wires the widgets under an inactive host and activates it
 * last, so that Awake finds its fields set. Awake also publishes the static instance through which
 * Open reaches the panel.
 */
#include "menus/SettingsManager.h"

#include "engine/gfx/Utf8.h"
#include "framework/Trace.h"
#include "framework/links/Linker.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuArt.h"
#include "menus/SettingsPopUp.h"
#include "menus/VelmorCommands.h"
#include "ui/localization/Localization.h"
#include "ui/sound/SoundSystem.h"
#include "ui/widgets/SwitchController.h"

using namespace menu_art;
using engine::GameObject;

namespace {
// Points into the profile owned by the flow, and is null without a flow or profile. Fetch it for
// each use, since a stored pointer would not survive a replaced profile.
PlayerConfig* Config() {
    if (GameFlow_Template::isInstaceNull()) return nullptr;
    auto& p = GameFlow_Template::i()->Profile;
    return p ? &p->Settings : nullptr;
}
}  // namespace

// Without a profile the volume counts as full, so the switch shows "on".
float SettingsManager::MasterSoundVol() const { return Config() ? Config()->MasterSoundVolume() : 1.0f; }
// Writes to the profile's settings and is dropped without a profile. The caller follows with
// CommitChanges to hand the volume to the sound system.
void SettingsManager::MasterSoundVol(float v) {
    if (PlayerConfig* c = Config()) c->MasterSoundVolume(v);
}
float SettingsManager::MasterMusicVol() const { return Config() ? Config()->MasterMusicVolume() : 1.0f; }
void SettingsManager::MasterMusicVol(float v) {
    if (PlayerConfig* c = Config()) c->MasterMusicVolume(v);
}
bool SettingsManager::UseNotifications() const { return Config() ? Config()->UseNotifications() : true; }
void SettingsManager::UseNotifications(bool v) {
    if (PlayerConfig* c = Config()) c->UseNotifications(v);
}
Language SettingsManager::CurrentLanguage() const { return Localization::SelectedLanguage(); }
// The language changes even without a profile; the choice is just not recorded then.
void SettingsManager::CurrentLanguage(Language language) {
    Localization::ChangeLanguage(language);
    if (PlayerConfig* c = Config()) c->ChosenLanguage = language;
}

void SettingsManager::Awake() {
    instance = this;
    langToken_ = Localization::OnLanguageChange.Add([this](Language l) { Translate(l); }, this);
    langEditorToken_ = Localization::OnLanguageChange_Editor.Add([this](Language l) { Translate(l); }, this);
    // The listeners hear later changes only, so the texts are filled once by hand.
    Translate(Localization::SelectedLanguage());
    if (GameObject* p = mainPanel.Get()) mainAnimator = p->GetComponent<engine::Animator>();
    if (engine::Button* b = changeLanguage.Get()) b->AddListener([this] { NextLanguage(); });
    if (engine::Button* b = privacyButton.Get()) b->AddListener([this] { PrivacyButton(); });
    languageIndex = 0;
    const Language selected = Localization::SelectedLanguage();
    // A language missing from the list leaves the index at 0, and the ChangeLanguage call below
    // then really switches to the first one offered. If the third entry is selected, the index
    // becomes 2 and the call confirms the current language.
    for (std::size_t n = 0; n < languages.size(); ++n)
        if (languages[n] == selected) languageIndex = static_cast<int>(n);
    ChangeLanguage(languageIndex);
    if (SwitchController* s = soundSwitch.Get())
        s->action = [this] {
            SwitchController* sw = soundSwitch.Get();
            // The switch knows two levels, so an earlier volume in between is lost: 0.4 turned off
            // and on again comes back as 1.
            MasterSoundVol(sw && sw->state ? 1.0f : 0.0f);
            CommitChanges();
        };
}

void SettingsManager::OnDestroy() {
    Localization::OnLanguageChange.Remove(langToken_);
    Localization::OnLanguageChange_Editor.Remove(langEditorToken_);
    // A newer manager may have registered itself in its Awake, and its entry must survive the end
    // of this one.
    if (instance.Get() == this) instance = nullptr;
}

// The argument is not used; the texts are looked up through Localization.
void SettingsManager::Translate(Language) {
    if (engine::Label* t = languageTitle.Get()) t->SetText(engine::ToUpperUtf8(Localization::TranslateNoError("<LANGUAGE>")));
    if (engine::Label* t = settingsText.Get()) t->SetText(engine::ToUpperUtf8(Localization::TranslateNoError("<SETTINGS>")));
    if (SwitchController* s = soundSwitch.Get()) s->Translate();
}

// The index must lie within the list and is not checked here. Awake passes a position it found, or
// 0, and NextLanguage wraps before calling.
void SettingsManager::ChangeLanguage(int index) {
    // No languages offered: the selection stays as it is.
    if (languages.empty()) return;
    languageIndex = index;
    const Language l = languages[static_cast<std::size_t>(index)];
    CurrentLanguage(l);
    if (engine::Label* t = languageText.Get()) t->SetText(Localization::LanguageToString(l));
}

void SettingsManager::NextLanguage() {
    if (languages.empty()) return;
    int next = languageIndex + 1;
    // Wraps to the start: with three languages the index runs 0, 1, 2, 0. With a single one it
    // stays at 0.
    if (next >= static_cast<int>(languages.size())) next = 0;
    ChangeLanguage(next);
}

void SettingsManager::Open() {
    SettingsManager* s = instance.Get();
    if (!s || s->isMenuOpen) return;
    s->isMenuOpen = true;
    // The panel has to be active before its animator can play.
    if (GameObject* p = s->mainPanel.Get()) p->SetActive(true);
    if (engine::Animator* a = s->mainAnimator.Get()) a->Play("Open");
    if (Haldo::Block* b = s->block.Get()) {
        b->gameObject()->SetActive(true);
        // The block keeps this callback beyond the call, so it holds the manager weakly.
        engine::Weak<SettingsManager> weak(s);
        b->Set([weak] {
            if (SettingsManager* m = weak.Get()) m->CloseMenu();
        });
    }
    // Read again at each opening, because the volume may have been changed elsewhere since the
    // last one.
    s->InitializeSwitchs();
}

// The flag makes a second tap do nothing. The panel object is not switched off here, so that the
// closing animation can play; the block goes at once and frees the screen.
void SettingsManager::CloseMenu() {
    if (!isMenuOpen) return;
    isMenuOpen = false;
    if (engine::Animator* a = mainAnimator.Get()) a->Play("Close");
    if (Haldo::Block* b = block.Get()) b->gameObject()->SetActive(false);
}

void SettingsManager::InitializeSwitchs() {
    if (SwitchController* s = soundSwitch.Get()) {
        // Anything above zero counts as on, so 0.3 shows the same as 1. The state is set before
        // Initialize so that the switch starts from it.
        s->state = MasterSoundVol() > 0;
        s->Initialize();
    }
}

void SettingsManager::CommitChanges() {
    // Both volumes go in one call, so the unchanged music volume is sent along with the sound
    // volume.
    if (SoundSystem* s = SoundSystem::i()) s->InitializeVolumes(MasterSoundVol(), MasterMusicVol());
}

void SettingsManager::RestorePurchases() {
    if (auto& f = MenuServices::Get().RestorePurchases) f();
}

void SettingsManager::ShareButton() {
    if (auto& f = MenuServices::Get().ShareText)
        f();
    else
        Trace::LogWarning("Settings: no share service");
}

// The blocker goes up before the request because the answer may come at once. The answer's value
// is ignored: either one lifts the blocker, and without a service it is lifted right here, or the
// panel would stay locked.
void SettingsManager::PrivacyButton() {
    if (GameObject* b = privacyBlocker.Get()) b->SetActive(true);
    // The answer may arrive after the panel has been destroyed.
    engine::Weak<SettingsManager> weak(this);
    auto hide = [weak](bool) {
        if (SettingsManager* m = weak.Get())
            if (GameObject* b = m->privacyBlocker.Get()) b->SetActive(false);
    };
    if (auto& f = MenuServices::Get().UpdateGDPR_PopUp)
        f(hide);
    else
        hide(false);
}

void SettingsManager::DumpState(nlohmann::json& out) const {
    out["open"] = isMenuOpen;
    out["languageIndex"] = languageIndex;
    out["language"] = languageText ? languageText->text() : std::string();
    out["sound"] = MasterSoundVol();
}

SettingsManager* BuildSettingsManager(GameObject* parent) {
    GameObject* host = GameObject::Create("SettingsManager", parent);
    engine::RectTransform::Of(host)->FillParent();
    // Off until the fields are set, because Awake reads the language list, the buttons and the
    // panel. Activating the host at the end is what starts it.
    host->SetActive(false);
    GameObject* blockGo = Stretch("Block", host);
    Img(blockGo, "White", kShade)->raycastTarget = true;
    auto* block = blockGo->AddComponent<Haldo::Block>();
    auto* blockButton = blockGo->AddComponent<engine::Button>();
    // Action runs the callback that Open stores through Set.
    blockButton->AddListener([block] { block->Action(); });
    blockGo->SetActive(false);

    GameObject* panel = Node("MainPanel", host, {0.5f, 0.5f}, {0, 100}, {900, 1000});
    // Takes taps on the panel's empty areas, which would otherwise reach the block behind it and
    // close the menu.
    Img(panel, "Panel", kWhite, true)->raycastTarget = true;
    auto* anim = panel->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("OldSettings");
    auto* settingsTitle = Lbl(Node("SettingsText", panel, {0.5f, 1}, {0, -100}, {760, 110}), "", 70, kGold);

    GameObject* sw = Node("SoundSwitch", panel, {0.5f, 1}, {0, -290}, {760, 140});
    Img(sw, "PanelDark", kWhite, true);
    auto* swTitle = Lbl(Node("Title", sw, {0, 0.5f}, {230, 0}, {400, 110}), "", 48);
    GameObject* track = Node("Track", sw, {1, 0.5f}, {-150, 0}, {200, 90});
    // The track alone carries the button, so a tap on the title or the state text does not flip
    // the switch.
    Img(track, "Bar_Fill", kWhite, true)->raycastTarget = true;
    GameObject* knob = Node("Knob", track, {0.5f, 0.5f}, {-40, 0}, {90, 90});
    Img(knob, "Coin");
    auto* swState = Lbl(Node("State", sw, {1, 0.5f}, {-330, 0}, {120, 80}), "", 40);
    auto* swButton = track->AddComponent<engine::Button>();
    auto* swAnim = sw->AddComponent<engine::Animator>();
    swAnim->runtimeAnimatorController = engine::AnimatorController::Load("Switch");
    auto* sc = sw->AddComponent<SwitchController>();
    sc->titleText = swTitle;
    sc->stateText = swState;
    sc->title = "<SOUND>";
    sc->onText = "<ON>";
    sc->offText = "<OFF>";
    sc->button = swButton;
    sc->animator = swAnim;

    auto* langTitle = Lbl(Node("LanguageTitle", panel, {0.5f, 1}, {0, -470}, {760, 90}), "", 52, kInk);
    langTitle->settings.outlineWidth = 0;
    GameObject* langGo = Node("LanguageButton", panel, {0.5f, 1}, {0, -600}, {560, 140});
    Img(langGo, "Button_Gold", kWhite, true)->raycastTarget = true;
    auto* langButton = langGo->AddComponent<engine::Button>();
    auto* langText = Lbl(Stretch("Text", langGo), "", 50, kInk);
    langText->settings.outlineWidth = 0;

    GameObject* privacyGo = Node("PrivacyButton", panel, {0.5f, 0}, {0, 150}, {560, 130});
    Img(privacyGo, "Button_Blue", kWhite, true)->raycastTarget = true;
    Lbl(Stretch("Text", privacyGo), "<PRIVACY>", 46);
    auto* privacyButton = privacyGo->AddComponent<engine::Button>();
    // Created after the panel and therefore above it, so it holds back taps on the panel while the
    // privacy request is pending.
    GameObject* privacyBlocker = Stretch("PrivacyBlocker", host);
    Img(privacyBlocker, "White", engine::Color{0, 0, 0, 0.2f})->raycastTarget = true;
    privacyBlocker->SetActive(false);

    auto* m = host->AddComponent<SettingsManager>();
    m->mainPanel = panel;
    m->block = block;
    m->soundSwitch = sc;
    m->languages = SettingsLanguages();
    m->changeLanguage = langButton;
    m->languageText = langText;
    m->privacyButton = privacyButton;
    m->privacyBlocker = privacyBlocker;
    m->languageTitle = langTitle;
    m->settingsText = settingsTitle;
    // The panel is switched off before the host comes on, so the menu starts closed. Awake can
    // still fetch the animator from the inactive panel.
    panel->SetActive(false);
    host->SetActive(true);
    return m;
}
