/*
 * Shows the avatars in a grid of pooled cells and lets the player choose an unlocked one. Opening
 * fills the cells first, then fires GEvent_OnAvatarSelected for the current avatar, and only then
 * writes the title and sizes the window, since both read the cell count. A click stores the name
 * in the profile's user and fires the same event. Each listening cell compares that name with its
 * own and animates itself, so no cell needs to know which one was selected before. The builder at
 * the end makes the window and the inactive cell that the pool copies.
 */
#include "menus/AvatarPopUp.h"

#include <algorithm>

#include "engine/Resources.h"
#include "engine/Time.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "framework/GEvents.h"
#include "framework/images/ImageDictionary.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/Match3Manager.h"
#include "menus/MenuArt.h"
#include "ui/effects/Effects.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using namespace menu_art;
using engine::GameObject;

namespace {

// Null when there is no GameFlow, no profile or no user, so callers test it each time. The pointer
// leads into the profile and is fetched anew for each use, not kept.
VelmorUser* ProfileUser() {
    if (GameFlow_Template::isInstaceNull()) return nullptr;
    auto& p = GameFlow_Template::i()->Profile;
    return p && p->User ? &*p->User : nullptr;
}

// Does not clamp t: 1.2 would overshoot b. The animations below pass min(t, 1) for that reason.
engine::Vector3 Lerp(engine::Vector3 a, engine::Vector3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace

// ------------------------------------------------------------------ cell

AvatarUI::AvatarUI(const AvatarUI& o)
    : ComponentT(o),
      button(o.button),
      avatar(o.avatar),
      background(o.background),
      outline(o.outline),
      selectedTag(o.selectedTag),
      lockedGO(o.lockedGO),
      outlineShader(o.outlineShader),
      backgroundShader(o.backgroundShader),
      lockedColor(o.lockedColor),
      avatarName(o.avatarName) {}

// The copy constructor takes the references as they are, still naming the source's parts. This
// turns them to the clone's own parts, so a reference field added to the class belongs in both
// places.
void AvatarUI::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(button);
    map.RemapField(avatar);
    map.RemapField(background);
    map.RemapField(outline);
    map.RemapField(selectedTag);
    map.RemapField(lockedGO);
    map.RemapField(outlineShader);
    map.RemapField(backgroundShader);
}

void AvatarUI::Awake() {
    // Copies get their references remapped before Awake; the template's own cell is wired
    // by its builder.
    if (wired_) return;
    if (TButton* b = button.Get()) {
        // The handler captures this cell, so each copy has to add its own. The copy constructor
        // leaves wired_ at false for that reason.
        b->OnClick.Add([this] { SelectAvatar(); });
        wired_ = true;
    }
    // The picture's resting place among its siblings; selecting moves it one up from here and
    // deselecting puts it back.
    if (engine::Image* a = avatar.Get()) avatarSibling = static_cast<int>(a->gameObject()->GetSiblingIndex());
}

// Undoes a scale that the press animation may have left on the whole cell at its last use.
void AvatarUI::GetPoolObject() {
    engine::RectTransform::Of(gameObject())->localScale = {1, 1, 1};
    gameObject()->SetActive(true);
}

// Gives a pooled cell its avatar. It is unlocked only if the name stands in the user's
// unlockedAvatars; without a user or a list it is locked.
void AvatarUI::Initialize(const std::string& name, engine::SpritePtr avatarImage) {
    avatarName = name;
    VelmorUser* u = ProfileUser();
    bool unlocked = false;
    if (u && u->unlockedAvatars)
        unlocked = std::find(u->unlockedAvatars->begin(), u->unlockedAvatars->end(), name) !=
                   u->unlockedAvatars->end();
    if (TButton* b = button.Get()) b->Interactable(unlocked);
    SetAvatarImage(std::move(avatarImage), unlocked);
    // A cell can be initialized again without being disabled between, and a second registration
    // would answer each event twice.
    if (!listener_)
        listener_ = GEvent_OnAvatarSelected::RegisterListener(
            [this](GEvent_OnAvatarSelected& e) { OnAvatarSelectedListener(e.avatarName); }, this);
}

// Ends the listening while the cell is disabled. Clearing the token lets the next Initialize
// register again.
void AvatarUI::OnDisable() {
    if (listener_) GEvent_OnAvatarSelected::UnregisterListener(listener_);
    listener_ = {};
}

void AvatarUI::SelectAvatar() {
    if (locked_) return;
    // The user is changed before the event fires, so a listener that reads the profile finds the
    // new avatar. This cell gets the event too and starts its own animation from there.
    if (VelmorUser* u = ProfileUser()) u->SetAvatar(avatarName);
    GEvent_OnAvatarSelected e;
    e.avatarName = avatarName;
    e.FireEvent();
}

void AvatarUI::SetAvatarImage(engine::SpritePtr image, bool unlockedAvatar) {
    if (engine::Image* a = avatar.Get()) {
        a->sprite = std::move(image);
        // Without a sprite the image is switched off, as for the empty cells that fill the pool at
        // first.
        a->SetEnabled(a->sprite != nullptr);
    }
    SetLocked(!unlockedAvatar);
}

// Locked takes the colour out of the outline (saturation 0) and most of it out of the background
// (20), and tints the picture with lockedColor. Unlocked restores 100, 100 and white, which a
// reused cell needs.
void AvatarUI::SetLocked(bool locked) {
    locked_ = locked;
    if (GameObject* l = lockedGO.Get()) l->SetActive(locked);
    if (Shaders::UIDefault* s = outlineShader.Get()) {
        s->_saturacion = locked ? 0 : 100;
        s->SetDirty();
    }
    if (Shaders::UIDefault* s = backgroundShader.Get()) {
        s->_saturacion = locked ? 20 : 100;
        s->SetDirty();
    }
    if (engine::Image* a = avatar.Get()) a->color = locked ? lockedColor : kWhite;
}

void AvatarUI::OnAvatarSelectedListener(const std::string& selectedName) {
    // Empty names never match, so a cell without an avatar is not selected even by an event
    // without a name.
    if (!selectedName.empty() && !avatarName.empty() && selectedName == avatarName)
        DoSelectAvatarAnim();
    else
        DoDeselectAvatarAnim();
}

void AvatarUI::StartAnims(float bg, float pic, float tag) {
    // Stops the running animations first; otherwise an old and a new routine would write the same
    // scale in turn, each pulling to its own target.
    for (auto& c : anims_)
        if (c) StopCoroutine(c);
    // An inactive cell starts no routine and keeps its present scales.
    if (!gameObject()->ActiveInHierarchy()) return;
    anims_[0] = StartCoroutine(ScaleAvatarAnim(bg));
    anims_[1] = StartCoroutine(AvatarAnim(pic));
    anims_[2] = StartCoroutine(SelectedTagAnim(tag));
}

void AvatarUI::DoSelectAvatarAnim() {
    // In the template the picture is child 1 and the outline child 2, so index 1 + 1 = 2 puts the
    // picture after the outline.
    if (engine::Image* a = avatar.Get()) a->gameObject()->SetSiblingIndex(static_cast<std::size_t>(avatarSibling + 1));
    if (GameObject* t = selectedTag.Get()) t->SetActive(true);
    StartAnims(1.1f, 1.2f, 1.1f);
}

// Leaves the tag active and shrinks it to height 0, so that its closing can be seen.
void AvatarUI::DoDeselectAvatarAnim() {
    if (engine::Image* a = avatar.Get()) a->gameObject()->SetSiblingIndex(static_cast<std::size_t>(avatarSibling));
    StartAnims(1.0f, 1.0f, 0.0f);
}

// Scales background and outline together over 0.2 s of unscaled time, both from the background's
// present scale, so an interrupted animation goes on from where it stood. A frame of 0.05 s adds
// 0.25 to t, which makes four steps.
engine::Routine AvatarUI::ScaleAvatarAnim(float s) {
    engine::RectTransform* bg = background ? engine::RectTransform::Of(background->gameObject()) : nullptr;
    engine::RectTransform* ol = outline ? engine::RectTransform::Of(outline->gameObject()) : nullptr;
    if (!bg) co_return;
    const engine::Vector3 from = bg->localScale, to{s, s, s};
    for (float t = 0; t < 1;) {
        t += engine::Time::UnscaledDeltaTime() / 0.2f;
        const engine::Vector3 v = Lerp(from, to, std::min(t, 1.0f));
        bg->localScale = v;
        if (ol) ol->localScale = v;
        co_await engine::NextFrame();
    }
}

engine::Routine AvatarUI::AvatarAnim(float s) {
    engine::RectTransform* rt = avatar ? engine::RectTransform::Of(avatar->gameObject()) : nullptr;
    if (!rt) co_return;
    const engine::Vector3 from = rt->localScale, to{s, s, s};
    const engine::Vector2 p0 = rt->anchoredPosition;
    // A scale above 1 means selected and lifts the picture to y = 50; otherwise it returns to 15,
    // where the template places it. Keep that 15 and the builder's the same. Half way up from rest
    // it stands at 32.5.
    const engine::Vector2 p1 = s > 1 ? engine::Vector2{0, 50} : engine::Vector2{0, 15};
    for (float t = 0; t < 1;) {
        t += engine::Time::UnscaledDeltaTime() / 0.1f;
        const float k = std::min(t, 1.0f);
        rt->localScale = Lerp(from, to, k);
        rt->anchoredPosition = {p0.x + (p1.x - p0.x) * k, p0.y + (p1.y - p0.y) * k};
        co_await engine::NextFrame();
    }
}

engine::Routine AvatarUI::SelectedTagAnim(float s) {
    engine::RectTransform* rt = selectedTag ? engine::RectTransform::Of(selectedTag.Get()) : nullptr;
    if (!rt) co_return;
    // Only the height collapses: 0 gives {1, 0, 1}, while 1.1 gives 1.1 on all three axes.
    const engine::Vector3 from = rt->localScale, to{std::max(1.0f, s), s, std::max(1.0f, s)};
    for (float t = 0; t < 1;) {
        t += engine::Time::UnscaledDeltaTime() / 0.1f;
        rt->localScale = Lerp(from, to, std::min(t, 1.0f));
        co_await engine::NextFrame();
    }
}

void AvatarUI::DumpState(nlohmann::json& out) const {
    out["avatarName"] = avatarName;
    out["locked"] = locked_;
    out["inUse"] = InUse;
    if (background) out["scale"] = engine::RectTransform::Of(background->gameObject())->localScale.x;
    if (selectedTag) out["tagScaleY"] = engine::RectTransform::Of(selectedTag.Get())->localScale.y;
}

// ------------------------------------------------------------------ pop-up

AvatarPopUp::AvatarPopUp(const AvatarPopUp& o)
    : ComponentT(o),
      cellTemplate(o.cellTemplate),
      avatarsParent(o.avatarsParent),
      animator(o.animator),
      closeBtn(o.closeBtn),
      titleText(o.titleText) {}

// The pool is not among the copied fields; a clone builds its own in Awake from the remapped
// template and parent.
void AvatarPopUp::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(cellTemplate);
    map.RemapField(avatarsParent);
    map.RemapField(animator);
    map.RemapField(closeBtn);
    map.RemapField(titleText);
}

void AvatarPopUp::Awake() {
    if (TButton* b = closeBtn.Get()) b->OnClick.Add([this] { ClosePopUp(); });
    InitializeAvatarUIPool(kPoolSize);
}

void AvatarPopUp::InitializeAvatarUIPool(int numElements) {
    // Does nothing once a pool exists, so a repeated call keeps the cells in use.
    if (avatarsUIPool || !cellTemplate || !avatarsParent) return;
    avatarsUIPool = std::make_unique<Pool<AvatarUI>>(cellTemplate.Get(), avatarsParent.Get(), numElements);
    // Each new cell is taken once and given an empty name and no sprite, then all go back, so no
    // cell keeps the template's contents.
    for (int n = 0; n < numElements; ++n)
        if (AvatarUI* c = avatarsUIPool->GetPoolObject()) c->Initialize("", nullptr);
    avatarsUIPool->ClearPool();
}

AvatarUI* AvatarPopUp::GetAvatarUI() { return avatarsUIPool ? avatarsUIPool->GetPoolObject() : nullptr; }

void AvatarPopUp::ClearPool() {
    if (avatarsUIPool) avatarsUIPool->ClearPool();
}

void AvatarPopUp::InitializePopUp() {
    // The pop-up is only deactivated on closing, so the flag must be reset here or a reopened one
    // could not be closed.
    closing_ = false;
    if (TButton* b = closeBtn.Get()) {
        b->Interactable(true);
        b->gameObject()->SetActive(true);
    }
    // Has to come before the title and the window's height, which both use Cells().
    InitializeAvatars();
    SetTitle();
    FitWindow();
    if (Template_Animation_UIPanel* a = animator.Get()) a->StartEnterAnimation();
}

void AvatarPopUp::InitializeAvatars() {
    std::vector<engine::SpritePtr> fallback;
    std::vector<engine::SpritePtr>* list = nullptr;
    if (Match3Manager* m = Match3Manager::i()) list = m->GetAvatarImages();
    if (!list) {
        engine::SpritePtr d = ImageDictionary::GetImage(VelmorUser::DEFAULT_AVATAR);
        if (d) {
            // Works on a copy, so the name that the cell will carry is not written into the
            // dictionary's sprite.
            d = std::make_shared<engine::Sprite>(*d);
            d->name = VelmorUser::DEFAULT_AVATAR;
        }
        fallback.push_back(d);
        list = &fallback;
    }
    for (const engine::SpritePtr& s : *list)
        if (AvatarUI* c = GetAvatarUI()) c->Initialize(s ? s->name : std::string(), s);
    // Fired after the cells are filled and listening; this is what raises the current avatar and
    // lowers the others. Without a user the default avatar counts as current.
    GEvent_OnAvatarSelected e;
    VelmorUser* u = ProfileUser();
    e.avatarName = u ? u->AvatarName() : std::string(VelmorUser::DEFAULT_AVATAR);
    e.FireEvent();
}

void AvatarPopUp::FitWindow() {
    // The window ends one margin below the last row of cells.
    Template_Animation_UIPanel* a = animator.Get();
    auto* grid = avatarsParent ? avatarsParent->GetComponent<engine::GridLayoutGroup>() : nullptr;
    // A column count of 0 would divide by zero below.
    if (!a || !grid || grid->constraintCount <= 0) return;
    // Rounds up to whole rows: 12 cells in 5 columns give (12 + 4) / 5 = 3 rows. These take 3 *
    // 170 + 2 * 16 = 542, and the window becomes 220 + 542 + 70 = 832 high.
    const int rows = (Cells() + grid->constraintCount - 1) / grid->constraintCount;
    const float cells = rows * grid->cellSize.y + std::max(0, rows - 1) * grid->spacing.y;
    engine::RectTransform::Of(a->gameObject())->SetHeight(kGridTop + cells + kBottomMargin);
}

void AvatarPopUp::SetTitle() {
    VelmorUser* u = ProfileUser();
    // Counts the user's list, or 0 without one; 3 unlocked among 15 cells reads "3/15" on the
    // second line.
    const int unlocked = u && u->unlockedAvatars ? static_cast<int>(u->unlockedAvatars->size()) : 0;
    if (engine::Label* t = titleText.Get())
        t->SetText(Localization::Translate("<CHOOSE_YOUR_DOG>") + "\n" + std::to_string(unlocked) + "/" +
                   std::to_string(Cells()));
}

void AvatarPopUp::ClosePopUp() {
    // A second call while the exit animation runs is ignored.
    if (closing_) return;
    closing_ = true;
    ClearPool();
    // Deactivation waits for the end of the exit animation, or happens at once if there is no
    // animator.
    auto finish = [this] { gameObject()->SetActive(false); };
    if (Template_Animation_UIPanel* a = animator.Get())
        a->StartExitAnimation(finish);
    else
        finish();
}

void AvatarPopUp::DumpState(nlohmann::json& out) const {
    out["cells"] = Cells();
    out["title"] = titleText ? titleText->text() : std::string();
}

// ------------------------------------------------------------------ template

namespace {

void BuildAvatarPopUp(GameObject* root) {
    MakeCanvasOn(root, 510);
    GameObject* shade = Stretch("Shade", root);
    Img(shade, "White", kShade)->raycastTarget = true;
    // The height of 1200 is only a start; FitWindow replaces it on opening.
    GameObject* window = Node("Window", root, {0.5f, 0.5f}, {0, 0}, {1000, 1200});
    Img(window, "Panel", kWhite, true)->raycastTarget = true;
    Template_Animation_UIPanel* panel = MakePanel(window);
    auto* title = Lbl(Node("Title", window, {0.5f, 1}, {0, -120}, {880, 170}), "", 60, kGold);
    TButton* close = MakeIconButton(window, "CloseButton", "Icon_Close", {1, 1}, {-40, -40}, {110, 110});

    GameObject* grid = Node("Avatars", window, {0.5f, 1}, {0, -AvatarPopUp::kGridTop}, {920, 940});
    // With the pivot on its top edge the grid keeps its start at kGridTop whatever its height, as
    // FitWindow assumes.
    engine::RectTransform::Of(grid)->pivot = {0.5f, 1};
    auto* layout = grid->AddComponent<engine::GridLayoutGroup>();
    // Five columns need 5 * 170 + 4 * 16 = 914, which fits the grid's width of 920. FitWindow
    // reads these values from the layout, so changes here carry over to the window.
    layout->cellSize = {170, 170};
    layout->spacing = {16, 16};
    layout->constraint = engine::GridLayoutGroup::FixedColumnCount;
    layout->constraintCount = 5;
    layout->childAlignment = engine::TextAnchor::UpperCenter;

    // The cell template, kept inactive under the pop-up.
    GameObject* cell = Node("AvatarCell", root, {0.5f, 0.5f}, {0, 0}, {170, 170});
    GameObject* bgGo = Stretch("Background", cell);
    auto* bg = Img(bgGo, "PanelPurple", kWhite, true);
    bg->raycastTarget = true;
    auto* bgShader = bgGo->AddComponent<Shaders::UIDefault>();
    GameObject* picGo = Node("Avatar", cell, {0.5f, 0.5f}, {0, 15}, {128, 128});
    auto* pic = Img(picGo, "");
    GameObject* olGo = Stretch("Outline", cell);
    auto* ol = Img(olGo, "Frame", kWhite, true);
    auto* olShader = olGo->AddComponent<Shaders::UIDefault>();
    GameObject* tag = Node("SelectedTag", cell, {0.5f, 0}, {0, 14}, {158, 46});
    Img(tag, "Button_Gold", kWhite, true);
    GameObject* tagText = Stretch("Text", tag);
    engine::RectTransform::Of(tagText)->sizeDelta = {-18, -8};
    Lbl(tagText, "<SELECTED>", 26, kInk)->settings.outlineWidth = 0;
    // Starts in the deselected state, the same {1, 0, 1} that SelectedTagAnim ends on.
    engine::RectTransform::Of(tag)->localScale = {1, 0, 1};
    GameObject* lock = Node("Locked", cell, {0.5f, 0.5f}, {0, -10}, {80, 80});
    Img(lock, "Icon_Lock");
    // The press animation scales the whole cell; the select animation its parts.
    auto* anim = cell->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Button");
    anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;
    auto* button = cell->AddComponent<TButton>();
    button->myAnimator = anim;
    bgShader->image = bg;
    olShader->image = ol;
    auto* ui = cell->AddComponent<AvatarUI>();
    ui->button = button;
    ui->avatar = pic;
    ui->background = bg;
    ui->outline = ol;
    ui->selectedTag = tag;
    ui->lockedGO = lock;
    ui->outlineShader = olShader;
    ui->backgroundShader = bgShader;
    cell->SetActive(false);

    auto* popup = root->AddComponent<AvatarPopUp>();
    popup->AndroidBackClosable = true;
    popup->cellTemplate = ui;
    popup->avatarsParent = grid;
    popup->animator = panel;
    popup->closeBtn = close;
    popup->titleText = title;
}

}  // namespace

void RegisterAvatarPopUpTemplate() { engine::Resources::RegisterTemplate("Menus/AvatarPopUp", BuildAvatarPopUp); }
