/*
 * Builds the settings pop-up in code and runs it. On opening, Initialize copies the profile's
 * settings into the temp fields and draws them; the buttons then change the temp fields, and
 * CommitChanges carries them to the profile, the sound system and the localization, either at once
 * (autoCommit) or when the pop-up closes. Changed and LangChanged record what is still to be
 * applied. Meanwhile a coroutine follows the carousel's scroll position every frame and updates
 * the arrows and the look of the entries.
 */
#include "menus/SettingsPopUp.h"

#include <algorithm>
#include <cmath>

#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Trace.h"
#include "framework/links/EuUserCheck.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuArt.h"
#include "menus/VelmorCommands.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/sound/SoundSystem.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

using namespace menu_art;
using engine::GameObject;

// The list is built once, on the first call, and the returned reference stays valid afterwards.
// Its order is the order of the entries in the row.
const std::vector<Language>& SettingsLanguages() {
    static const std::vector<Language> all{Language::English, Language::Spanish,    Language::French,
                                           Language::German,  Language::Portuguese, Language::Russian};
    return all;
}

// ------------------------------------------------------------------ language entry

void LangSlate::SetTo(bool Active) {
    // The state is recorded even while ForceDeactive hides both faces, so that
    // ForceDeactivateAll(false) can bring back the right one.
    active = Active;
    if (GameObject* a = ActiveGO.Get()) a->SetActive(Active && !ForceDeactive);
    if (GameObject* i = InactiveGO.Get()) i->SetActive(!Active && !ForceDeactive);
    const float w = Active ? 350.0f : 240.0f;
    // Minimum and preferred width are set together so the row cannot squeeze the entry. Main is
    // not laid out by the row, so it gets the same width by hand below; FixMain's offset relies on
    // the two being equal.
    if (engine::LayoutElement* le = myLE.Get()) le->preferredWidth = le->minWidth = w;
    if (engine::RectTransform* m = MainRT.Get()) m->SetWidth(w);
}

// Hides both faces without touching active. If SetTo(false) comes while they are hidden, lifting
// the hiding shows the inactive face.
void LangSlate::ForceDeactivateAll(bool deactivate) {
    ForceDeactive = deactivate;
    if (GameObject* a = ActiveGO.Get()) a->SetActive(!deactivate && active);
    if (GameObject* i = InactiveGO.Get()) i->SetActive(!deactivate && !active);
}

// Moving the pivot alone shifts the drawn face sideways, so FixMain has to follow to put it back
// over its entry.
void LangSlate::SetXPivot(float pivot) {
    if (engine::RectTransform* m = MainRT.Get()) m->pivot = {pivot, 0.5f};
}

void LangSlate::SetScale(float scale) {
    if (engine::RectTransform* m = MainRT.Get()) m->localScale = {scale, 1, 1};
}

void LangSlate::FixMain() {
    // Offsets Main from the entry's middle by as much as its pivot is off centre. At width 240 a
    // pivot of 0 gives -120 and a pivot of 1 gives +120, so the unscaled face covers the entry
    // either way.
    if (engine::RectTransform* m = MainRT.Get()) m->anchoredPosition = {(m->pivot.x - 0.5f) * m->GetWidth(), 0};
}

void LangSlate::DumpState(nlohmann::json& out) const {
    out["active"] = active;
    out["alpha"] = myCG ? myCG->alpha : 1.0f;
}

// ------------------------------------------------------------------ pop-up

void SettingsPanelController_Template::OpenPopUp() {
    // Initialize has to come first because it clears Active, which is set again only when the
    // entry animation ends, or at once when there is no animator.
    Initialize();
    if (Template_Animation_UIPanel* a = UI_Animator.Get())
        a->StartEnterAnimation([this] { Active = true; });
    else
        Active = true;
}

// Copies the configuration and the references but no running state: the temp values, the change
// flags, the coroutine handle, closing_ and discards_ start from their defaults. The copied
// references come from the source object, so a new reference field must be added both here and in
// RemapReferences.
SettingsPanelController::SettingsPanelController(const SettingsPanelController& o)
    : ComponentT(o),
      autoCommit(o.autoCommit),
      discardSession(o.discardSession),
      buttonOnSprite(o.buttonOnSprite),
      buttonOffSprite(o.buttonOffSprite),
      Sound(o.Sound),
      Music(o.Music),
      Not(o.Not),
      Restore_Purchases_GO(o.Restore_Purchases_GO),
      Privacy_GO(o.Privacy_GO),
      langLeftArrow(o.langLeftArrow),
      langRightArrow(o.langRightArrow),
      lang_scrollRect(o.lang_scrollRect),
      lang_Dict(o.lang_Dict),
      closeBtn(o.closeBtn),
      shareBtn(o.shareBtn) {}

void SettingsPanelController::RemapReferences(const engine::CloneMap& map) {
    for (Toggle* t : {&Sound, &Music, &Not}) {
        map.RemapField(t->row);
        map.RemapField(t->btn);
        map.RemapField(t->image);
        map.RemapField(t->text);
    }
    // This field is inherited, but the template base class has no remapping of its own, so it is
    // done here.
    map.RemapField(UI_Animator);
    map.RemapField(Restore_Purchases_GO);
    map.RemapField(Privacy_GO);
    map.RemapField(langLeftArrow);
    map.RemapField(langRightArrow);
    map.RemapField(lang_scrollRect);
    for (auto& [lang, slate] : lang_Dict) map.RemapField(slate);
    map.RemapField(closeBtn);
    map.RemapField(shareBtn);
}

// Connects the buttons to this instance. The template builder attaches no click handlers itself,
// and a part that is absent is simply skipped.
void SettingsPanelController::Awake() {
    if (TButton* b = Sound.btn.Get()) b->OnClick.Add([this] { Button_Sound(); });
    if (TButton* b = Music.btn.Get()) b->OnClick.Add([this] { Button_Music(); });
    if (TButton* b = Not.btn.Get()) b->OnClick.Add([this] { Button_Not(); });
    if (TButton* b = closeBtn.Get()) b->OnClick.Add([this] { ClosePopUp(); });
    if (TButton* b = shareBtn.Get()) b->OnClick.Add([this] { ShareButton(); });
    for (auto& [lang, slate] : lang_Dict) {
        LangSlate* sl = slate.Get();
        if (!sl) continue;
        // The button sits on the entry's "Main" child, not on the object that carries the
        // LangSlate, hence the search through the children.
        if (auto* b = sl->GetComponentInChildren<TButton>(true)) b->OnClick.Add([this, sl] { Button_ChangeLanguage(sl); });
    }
    if (langLeftArrow)
        if (auto* b = langLeftArrow->GetComponent<TButton>()) b->OnClick.Add([this] { Button_LanguageArrow(-1); });
    if (langRightArrow)
        if (auto* b = langRightArrow->GetComponent<TButton>()) b->OnClick.Add([this] { Button_LanguageArrow(1); });
    if (Privacy_GO)
        if (auto* b = Privacy_GO->GetComponent<TButton>()) b->OnClick.Add([this] { UpdateGDPR(); });
    if (Restore_Purchases_GO)
        if (auto* b = Restore_Purchases_GO->GetComponent<TButton>()) b->OnClick.Add([this] { RestorePurchases(); });
}

namespace {
// Gives null when there is no game flow or no profile. The pointer leads into the profile, so
// callers ask for it anew each time instead of keeping it.
PlayerConfig* Config() {
    if (GameFlow_Template::isInstaceNull()) return nullptr;
    auto& p = GameFlow_Template::i()->Profile;
    return p ? &p->Settings : nullptr;
}
}  // namespace

void SettingsPanelController::Initialize() {
    // While Active is false, Flip and ClosePopUp do nothing, so the toggles and the close button
    // are dead until the entry animation has finished.
    Changed = Active = LangChanged = false;
    closing_ = false;
    tempLang = Localization::SelectedLanguage();
    for (Toggle* t : {&Sound, &Music, &Not})
        if (GameObject* r = t->row.Get()) r->SetActive(true);
    if (PlayerConfig* c = Config()) {
        // The pop-up knows only on and off, so a stored volume is snapped to one of the two and
        // written back: 0.3 reads as off and becomes 0, 0.5 reads as on and becomes 1. Without a
        // profile the temp values stay as they were.
        tempSound = c->MasterSoundVolume() >= 0.5f;
        c->MasterSoundVolume(tempSound ? 1.0f : 0.0f);
        tempMusic = c->MasterMusicVolume() >= 0.5f;
        c->MasterMusicVolume(tempMusic ? 1.0f : 0.0f);
        tempNot = c->UseNotifications();
    }
    ChangeMusicUI(tempMusic);
    ChangeSoundUI(tempSound);
    ChangeNotUI(tempNot);
    // Selecting changes the entries' widths, so this comes before the centring below.
    SelectLanguageUI(Localization::SelectedLanguage());
    if (GameObject* r = Restore_Purchases_GO.Get()) r->SetActive(false);
    const bool privacy = EuUserCheck::isEuUser();
    if (GameObject* p = Privacy_GO.Get()) p->SetActive(privacy);
    // The window ends below the carousel when the privacy row is hidden.
    if (Template_Animation_UIPanel* a = UI_Animator.Get())
        engine::RectTransform::Of(a->gameObject())->SetHeight(privacy ? kWindowHeight : kWindowHeightWithoutPrivacy);
    CenterOnLanguage(tempLang);
    // A second Initialize without a disable in between would otherwise leave two watchers running.
    if (arrowWatch_) StopCoroutine(arrowWatch_);
    arrowWatch_ = StartCoroutine(ArrowWatcher());
}

bool SettingsPanelController::CenterOnLanguage(Language language) {
    ScrollRectEnsureVisible* s = lang_scrollRect.Get();
    if (!s) return false;
    for (auto& [lang, slate] : lang_Dict)
        if (lang == language && slate) {
            // The entries' widths follow the selection (and a first opening was never laid
            // out): lay the row out before centring on one of its entries.
            if (engine::RectTransform* content = s->mContent.Get())
                engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
            s->CenterOnItem(engine::RectTransform::Of(slate->gameObject()));
            return true;
        }
    return false;
}

// Measures, for each live entry, the horizontal distance from its centre to the centre of the mask
// and keeps the smallest. The selected language plays no part: after a drag the result can differ
// from tempLang.
Language SettingsPanelController::CentredLanguage() const {
    const ScrollRectEnsureVisible* s = lang_scrollRect.Get();
    engine::RectTransform* mask = s ? s->_MaskTransform.Get() : nullptr;
    if (!mask) return Language::Unknown;
    // Compared in the mask's own space, which holds while the pop-up is scaled by its entry
    // animation.
    Language nearest = Language::Unknown;
    float best = 0;
    for (const auto& [lang, slate] : lang_Dict) {
        if (!slate) continue;
        engine::RectTransform* rt = engine::RectTransform::Of(slate->gameObject());
        engine::Rect r = rt->rect();
        // The rectangle's origin depends on the pivot, so the centre is worked out from it: a 240
        // wide rectangle with a centred pivot starts at -120, which gives 0. The point then goes
        // through world space into the mask's space.
        const engine::Vector3 centre = rt->TransformPoint({r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0});
        engine::Rect m = mask->rect();
        const float dx = std::fabs(mask->InverseTransformPoint(centre).x - (m.x + m.width * 0.5f));
        // The first entry is taken whatever its distance, as best holds nothing yet. The strict
        // comparison keeps the earlier entry on a tie.
        if (nearest == Language::Unknown || dx < best) nearest = lang, best = dx;
    }
    return nearest;
}

// Only scrolls; the chosen language stays as it is until an entry is pressed. When no entry is
// centred the loop finds no match and nothing happens.
void SettingsPanelController::Button_LanguageArrow(int step) {
    const Language centred = CentredLanguage();
    for (std::size_t i = 0; i < lang_Dict.size(); ++i) {
        if (lang_Dict[i].first != centred) continue;
        // Signed arithmetic, because stepping left from index 0 must give -1 and not wrap round to
        // a huge unsigned value. That case returns before the click sound.
        const long next = static_cast<long>(i) + (step < 0 ? -1 : 1);
        if (next < 0 || next >= static_cast<long>(lang_Dict.size())) return;
        if (SoundSystem* sound = SoundSystem::i()) sound->PlayClipAlias("click", false, 0, 0, nullptr);
        CenterOnLanguage(lang_Dict[static_cast<std::size_t>(next)].first);
        return;
    }
}

void SettingsPanelController::OnDisable() {
    // Drops the handle, so ArrowWatching reports false and the next Initialize does not try to
    // stop a watcher from an earlier opening.
    arrowWatch_ = {};
}

engine::Routine SettingsPanelController::ArrowWatcher() {
    // Skips the frame of the opening itself; the first reading of the scroll position comes one
    // frame later.
    co_await engine::NextFrame();
    while (true) {
        // The references are fetched again on each pass, since the scroll view may disappear
        // between two frames.
        ScrollRectEnsureVisible* s = lang_scrollRect.Get();
        engine::ScrollRect* sr = s ? s->mScrollRect.Get() : nullptr;
        if (sr) {
            // At position 0 only the right arrow shows, at 1 only the left one, and at 0.5 both.
            const auto [left, right] = ArrowsShown(sr->normalizedPosition().x);
            if (GameObject* r = langRightArrow.Get()) r->SetActive(right);
            if (GameObject* l = langLeftArrow.Get()) l->SetActive(left);
            s->CheckAlpha([this](int i, GameObject* child, float a) { CheckLangSlateTransparency(i, child, a); });
        }
        co_await engine::NextFrame();
    }
}

// Fades and shrinks one entry according to the alpha worked out for it. The child is matched to
// its LangSlate by object; a child without one, such as a spacer, is left alone.
void SettingsPanelController::CheckLangSlateTransparency(int childIndex, GameObject* child, float alpha) {
    (void)childIndex;
    LangSlate* found = nullptr;
    for (auto& [lang, slate] : lang_Dict)
        if (slate && slate->gameObject() == child) found = slate.Get();
    if (!found) return;
    if (engine::CanvasGroup* cg = found->myCG.Get()) {
        cg->alpha = alpha;
        // An entry faded to 0.05 or less takes no presses, so a nearly invisible language cannot
        // be chosen by accident.
        cg->blocksRaycasts = cg->interactable = alpha > 0.05f;
    }
    ScrollRectEnsureVisible* s = lang_scrollRect.Get();
    engine::ScrollRect* sr = s ? s->mScrollRect.Get() : nullptr;
    const float viewX = sr ? engine::RectTransform::Of(sr->gameObject())->position().x : 0.0f;
    // The pivot goes to the edge facing the middle of the view: the left edge for an entry on the
    // right, the right edge otherwise. The shrinking face thus stays close to its neighbour on the
    // inner side.
    found->SetXPivot(engine::RectTransform::Of(child)->position().x > viewX ? 0.0f : 1.0f);
    // Alpha 1 gives full width, 0.4 gives 0.7 and 0 gives half. Only the width is scaled.
    found->SetScale(0.5f + alpha * 0.5f);
    // Must follow SetXPivot, because the offset is computed from the new pivot.
    found->FixMain();
}

void SettingsPanelController::DrawToggle(Toggle& t, bool on) {
    if (engine::Image* i = t.image.Get()) i->SetSprite(on ? buttonOnSprite : buttonOffSprite);
    engine::Label* l = t.text.Get();
    if (!l) return;
    const std::string key = on ? "<ON>" : "<OFF>";
    // A plain label gets its text once, in the current language, whereas a LocalizationText is
    // handed the key itself.
    if (auto* localized = dynamic_cast<LocalizationText*>(l))
        localized->Translate(key, Language::Unknown);  // and again on every change of language
    else
        l->SetText(Localization::TranslateNoError(key));
    // The label sits beside the knob: left of it when on, right of it when off.
    engine::RectTransform* rt = engine::RectTransform::Of(l->gameObject());
    // The label is stretched over the toggle and then narrowed by the knob's room. On a 240 wide
    // toggle with a centred pivot it is 134 wide and shifted by 53, so it covers 0 to 134 when on
    // and 106 to 240 when off.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {-kToggleKnobRoom, -16};
    rt->anchoredPosition = {(on ? -0.5f : 0.5f) * kToggleKnobRoom, 0};
}

// The shared path of the three toggles; value refers to the matching temp field. With autoCommit
// off the change waits in that field, marked by Changed, until ClosePopUp commits it.
void SettingsPanelController::Flip(bool& value, Toggle& t) {
    if (!Active) return;
    DrawToggle(t, !value);
    value = !value;
    Changed = true;
    if (autoCommit) CommitChanges();
}

void SettingsPanelController::Button_Sound() { Flip(tempSound, Sound); }
void SettingsPanelController::Button_Music() { Flip(tempMusic, Music); }
void SettingsPanelController::Button_Not() { Flip(tempNot, Not); }

void SettingsPanelController::Button_ChangeLanguage(LangSlate* sl) {
    std::optional<Language> language;
    for (auto& [lang, slate] : lang_Dict)
        if (slate.Get() == sl) language = lang;
    // Pressing the language already selected must stop here, or the commit would discard the level
    // session for no change.
    if (!language || *language == tempLang) return;
    LangChanged = true;
    tempLang = *language;
    SelectLanguageUI(*language);
    // The chosen entry widens; it slides to the middle, where it is shown in full.
    CenterOnLanguage(*language);
    if (autoCommit) CommitChanges();
}

// A language without an entry leaves the present highlight alone; without this check the second
// loop would switch every entry off.
void SettingsPanelController::SelectLanguageUI(Language language) {
    bool known = false;
    for (auto& [lang, slate] : lang_Dict) known = known || lang == language;
    if (!known) return;
    for (auto& [lang, slate] : lang_Dict)
        if (slate) slate->SetTo(lang == language);
}

// Applies whatever the two flags mark as pending and then clears them, so calling it with nothing
// pending has no effect. The session is dealt with before the language switches, and a toggle
// alone never discards it.
void SettingsPanelController::CommitChanges() {
    if (discardSession && LangChanged && !GameFlow_Template::isInstaceNull()) {
        GameFlow_Template* gf = GameFlow_Template::i();
        if (gf->CurrentSession) gf->CurrentSession->PlayerCannotWin(true);
        gf->SessionDiscard(gf->Behaviour.SaveAbortedLevelsOnHistory);
        // Kept only for DumpState.
        ++discards_;
    }
    if (LangChanged) {
        // Without a profile the choice is not stored, but the language still changes.
        if (PlayerConfig* c = Config()) c->ChosenLanguage = tempLang;
        Localization::ChangeLanguage(tempLang);
    }
    if (Changed) {
        if (PlayerConfig* c = Config()) {
            // All three settings are written together, even when a single toggle was flipped; the
            // temp fields hold the current value of the others.
            c->MasterMusicVolume(tempMusic ? 1.0f : 0.0f);
            c->MasterSoundVolume(tempSound ? 1.0f : 0.0f);
            c->UseNotifications(tempNot);
            if (SoundSystem* s = SoundSystem::i()) s->InitializeVolumes(c->MasterSoundVolume(), c->MasterMusicVolume());
        }
    }
    // Applied: a later change in the same opening repeats none of it.
    LangChanged = Changed = false;
}

void SettingsPanelController::UpdateGDPR() {
    if (auto& f = MenuServices::Get().UpdateGDPR_PopUp)
        f([](bool) {});
    else
        Trace::LogWarning("Settings: no ads consent service");
}

void SettingsPanelController::RestorePurchases() {
    // Unlike the consent and share actions, this one stays silent when the service is absent.
    if (auto& f = MenuServices::Get().RestorePurchases) f();
}

void SettingsPanelController::ShareButton() {
    if (auto& f = MenuServices::Get().ShareText)
        f();
    else
        Trace::LogWarning("Settings: no share service");
}

void SettingsPanelController::ClosePopUp() {
    // Ignores a close during the entry animation and a second one during the exit, which would
    // otherwise start the exit again. Initialize clears closing_ for the next opening.
    if (!Active || closing_) return;
    closing_ = true;
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias("click", false, 0, 0, nullptr);
    auto finish = [this] {
        // With autoCommit on, the flags are normally already clear and this does nothing; with it
        // off, this is where the changes of the whole opening are applied.
        CommitChanges();
        gameObject()->SetActive(false);
    };
    if (Template_Animation_UIPanel* a = UI_Animator.Get())
        a->StartExitAnimation(finish);
    else
        finish();
}

void SettingsPanelController::DumpState(nlohmann::json& out) const {
    out["active"] = Active;
    out["tempSound"] = tempSound;
    out["tempMusic"] = tempMusic;
    out["tempNot"] = tempNot;
    out["tempLang"] = Localization::LanguageToString(tempLang);
    out["discards"] = discards_;
    out["arrows"] = {langLeftArrow && langLeftArrow->ActiveSelf(), langRightArrow && langRightArrow->ActiveSelf()};
    out["centred"] = Localization::LanguageToString(CentredLanguage());
}

// ------------------------------------------------------------------ template

namespace {

// The spacers at both ends of the carousel. Wide enough for the first and the last language,
// selected or not, to be scrolled to the middle, and for the arrows' rule (shown below 0.7 and
// above 0.3 of the scroll range) to show an arrow exactly while a language lies on its side,
// whichever of the six is selected (the nearest case is 0.31). Narrower than the view, so a
// drag to either end still shows part of a language.
constexpr float kLanguageSpacer = 700;

// Builds one settings row: a caption on the left and the toggle button on the right. It is created
// in its "on" look, and Initialize redraws it from the profile's value.
SettingsPanelController::Toggle MakeToggle(GameObject* parent, const std::string& name, const std::string& key,
                                           float y) {
    SettingsPanelController::Toggle t;
    GameObject* row = Node(name + "Row", parent, {0.5f, 1}, {0, y}, {860, 130});
    Img(row, "PanelDark", kWhite, true);
    auto* caption = Lbl(Node("Caption", row, {0, 0.5f}, {260, 0}, {460, 110}), key, 50);
    caption->settings.alignment = engine::TextAnchor::MiddleLeft;
    TButton* b = MakeButton(row, name + "Button", "Toggle_On", "<ON>", {1, 0.5f}, {-150, 0}, {240, 104}, 46);
    // The knob is part of the picture, so the sprite is drawn whole instead of in stretched
    // slices.
    b->gameObject()->GetComponent<engine::Image>()->type = engine::ImageType::Simple;
    t.row = row;
    t.btn = b;
    t.image = b->gameObject()->GetComponent<engine::Image>();
    t.text = b->gameObject()->GetComponentInChildren<engine::Label>(true);
    return t;
}

void BuildSettingsPopUp(GameObject* root) {
    MakeCanvasOn(root, 520);
    // The shade accepts presses across the whole pop-up, which keeps them from the screen
    // underneath.
    Img(Stretch("Shade", root), "White", kShade)->raycastTarget = true;
    GameObject* window = Node("Window", root, {0.5f, 0.5f}, {0, 0}, {980, SettingsPanelController::kWindowHeight});
    Img(window, "Panel", kWhite, true)->raycastTarget = true;
    Template_Animation_UIPanel* panel = MakePanel(window);
    Lbl(Node("Title", window, {0.5f, 1}, {0, -110}, {760, 120}), "<SETTINGS>", 72, kGold);
    TButton* close = MakeIconButton(window, "CloseButton", "Icon_Close", {1, 1}, {-40, -40}, {110, 110});
    TButton* share = MakeIconButton(window, "ShareButton", "Share_Icon", {0, 1}, {40, -40}, {110, 110});

    auto* c = root->AddComponent<SettingsPanelController>();
    c->AndroidBackClosable = true;
    // The animated panel is the window and not the root, so the shade stays out of the animation
    // and Initialize changes the window's height alone.
    c->UI_Animator = panel;
    c->closeBtn = close;
    c->shareBtn = share;
    c->Sound = MakeToggle(window, "Sound", "<SOUND>", -270);
    c->Music = MakeToggle(window, "Music", "<MUSIC>", -420);
    c->Not = MakeToggle(window, "Notifications", "<NOTIFICATIONS>", -570);

    // The language carousel: a masked scroll view of entries between two spacers.
    Lbl(Node("LanguageTitle", window, {0.5f, 1}, {0, -700}, {760, 90}), "<LANGUAGE>", 54, kInk)->settings.outlineWidth = 0;
    GameObject* view = Node("Languages", window, {0.5f, 1}, {0, -830}, {760, 140});
    Img(view, "PanelDark", kWhite, true)->raycastTarget = true;
    view->AddComponent<engine::RectMask2D>();
    GameObject* content = Node("Content", view, {0, 0.5f}, {0, 0}, {1200, 130});
    auto* crt = engine::RectTransform::Of(content);
    // With the pivot at its left edge the content grows to the right as its width changes.
    crt->pivot = {0, 0.5f};
    auto* row = content->AddComponent<engine::HorizontalLayoutGroup>();
    // The row takes each width from the entry's LayoutElement, and since forced expansion is off,
    // spare room is not shared out among the entries.
    row->childControlWidth = true;
    row->childControlHeight = true;
    row->childForceExpandWidth = false;
    row->spacing = 6;
    row->childAlignment = engine::TextAnchor::MiddleLeft;
    auto* fitter = content->AddComponent<engine::ContentSizeFitter>();
    // The 1200 given above is only a starting width. Two spacers of 700, one entry of 350, five of
    // 240 and seven gaps of 6 make 2992, in a view of 760.
    fitter->horizontalFit = engine::ContentSizeFitter::PreferredSize;
    auto spacer = [content](const char* name) {
        auto* le = GameObject::Create(name, content)->AddComponent<engine::LayoutElement>();
        // The scroll range is 2992 - 760 = 2232. The second entry, unselected and with an
        // unselected first one before it, has its centre at 1072; centring it scrolls by 692, or
        // 0.31 of the range, just enough to show the left arrow.
        le->preferredWidth = le->minWidth = kLanguageSpacer;
    };
    spacer("StartSpacer");
    for (Language lang : SettingsLanguages()) {
        // The first short code names the entry and its text key: a code "en" would give "Lang_EN"
        // and "<LANGUAGE_NAME_EN>". A language without codes falls back to "xx".
        const std::string code = Localization::LanguageShortCodes(lang).empty()
                                     ? std::string("xx")
                                     : Localization::LanguageShortCodes(lang).front();
        std::string upper = code;
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        GameObject* entry = GameObject::Create("Lang_" + upper, content);
        auto* le = entry->AddComponent<engine::LayoutElement>();
        auto* cg = entry->AddComponent<engine::CanvasGroup>();
        // The visible part is a child of the entry, so its scale and pivot can change without
        // disturbing the row, which lays out the entry itself.
        GameObject* main = Node("Main", entry, {0.5f, 0.5f}, {0, 0}, {240, 120});
        GameObject* on = Stretch("Active", main);
        Img(on, "Button_Gold", kWhite, true)->raycastTarget = true;
        Lbl(Stretch("Text", on), "<LANGUAGE_NAME_" + upper + ">", 44, kInk)->settings.outlineWidth = 0;
        GameObject* off = Stretch("Inactive", main);
        Img(off, "Button_Grey", kWhite, true)->raycastTarget = true;
        Lbl(Stretch("Text", off), "<LANGUAGE_NAME_" + upper + ">", 38, kWhite);
        auto* anim = main->AddComponent<engine::Animator>();
        anim->runtimeAnimatorController = engine::AnimatorController::Load("Button");
        // The press animation keeps running while the game's time scale is 0.
        anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;
        auto* b = main->AddComponent<TButton>();
        b->myAnimator = anim;
        auto* slate = entry->AddComponent<LangSlate>();
        slate->ActiveGO = on;
        slate->InactiveGO = off;
        slate->MainRT = engine::RectTransform::Of(main);
        slate->myLE = le;
        slate->myCG = cg;
        // Comes after the references are set, since SetTo works through them; it also gives the
        // entry its 240 width.
        slate->SetTo(false);
        // lang_Dict has to keep the order of the entries in the row, because Button_LanguageArrow
        // takes the next index as the next neighbour on screen.
        c->lang_Dict.emplace_back(lang, slate);
    }
    spacer("EndSpacer");
    auto* sr = view->AddComponent<engine::ScrollRect>();
    sr->content = crt;
    sr->vertical = false;
    sr->movementType = engine::ScrollRect::MovementType::Clamped;
    auto* ensure = view->AddComponent<ScrollRectEnsureVisible>();
    ensure->mScrollRect = sr;
    ensure->mContent = crt;
    // The view is both the mask and the frame in which CentredLanguage measures.
    ensure->_MaskTransform = engine::RectTransform::Of(view);
    ensure->_LockX = false;
    ensure->_LockY = true;
    ensure->alphaMaskSize = 420;
    c->lang_scrollRect = ensure;
    // The arrows: a press area larger than the chevron; the right one shows it mirrored (the
    // button's own animation scales the arrow object, so the mirror sits on its icon).
    auto arrow = [window](const char* name, float x, bool mirrored) {
        // At 440 from the middle and 100 wide, an arrow covers 390 to 490: just outside the view,
        // which ends at 380, and up to the window's edge at 490.
        GameObject* go = Node(name, window, {0.5f, 1}, {x, -830}, {100, 140});
        // Fully transparent, but still a target for presses.
        Img(go, "White", engine::Color{1, 1, 1, 0})->raycastTarget = true;
        TButton* b = widgets::AddAnimatedButton(go);
        GameObject* icon = Node("Icon", go, {0.5f, 0.5f}, {0, 0}, {70, 90});
        Img(icon, "Icon_Back");
        if (mirrored) engine::RectTransform::Of(icon)->localScale = {-1, 1, 1};
        return b;
    };
    TButton* left = arrow("LeftArrow", -440, false);
    TButton* right = arrow("RightArrow", 440, true);
    c->langLeftArrow = left->gameObject();
    c->langRightArrow = right->gameObject();

    TButton* privacy =
        MakeButton(window, "PrivacyButton", "Button_Blue", "<PRIVACY>", {0.5f, 1}, {0, -1060}, {620, 130}, 50);
    c->Privacy_GO = privacy->gameObject();
    // Placed on the same spot as the privacy button; the two do not collide because Initialize
    // hides this one.
    TButton* restore = MakeButton(window, "RestorePurchasesButton", "Button_Orange", "<RESTORE_PURCHASES>", {0.5f, 1},
                                  {0, -1060}, {620, 130}, 46);
    c->Restore_Purchases_GO = restore->gameObject();
}

}  // namespace

// Has to run before the pop-up is first requested under this template name.
void RegisterSettingsPopUpTemplate() {
    engine::Resources::RegisterTemplate("Menus/SettingsPopUp", BuildSettingsPopUp);
}
