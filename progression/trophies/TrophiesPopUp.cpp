/*
 * Shows the known challenge trophies in a grid of pooled rows and builds that window in code.
 * InitializePopUp frees the rows, then takes one for each id from ChallengesManager, lights those
 * found in the user record and scales the grid to the number of rows. Opening and closing end in
 * animation callbacks; each holds the number of its opening, so one that arrives after a newer
 * opening is ignored. Rows are handed out and freed through their InUse flag and are not destroyed
 * here. The builder at the end wires the references the pop-up works with.
 */
#include "progression/trophies/TrophiesPopUp.h"

#include <algorithm>
#include <cmath>

#include "engine/Resources.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Trace.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kInk{0.1f, 0.12f, 0.25f, 1};
constexpr engine::Color kBrown{0.36f, 0.24f, 0.08f, 1};
constexpr engine::Color kShade{0, 0, 0, 0.65f};

// The grid: three trophies a row, four rows before the grid shrinks to fit.
constexpr int kColumns = 3;
constexpr int kRowsShown = 4;
constexpr engine::Vector2 kCell{280, 330};
constexpr engine::Vector2 kSpacing{24, 20};

// The ids the player's user record holds (won trophies).
std::vector<std::string> WonIds() {
    Profile* p = ProfileServices::Get().Profile_();
    // Without a profile or a user record no id counts as won, so the trophies are shown unlit.
    if (!p || !p->User) return {};
    return p->User->UnlockedChallengeTrophies();
}

// `minSize` is half the size but at least 10: 68 gives 34, while 16 would give 10.
widgets::TextLook Look(int size, int outline, bool wrap = false) {
    return {.size = size,
            .outline = outline,
            .overflow = wrap ? engine::HorizontalWrapMode::Wrap : engine::HorizontalWrapMode::Overflow,
            .minSize = std::max(10, size / 2),
            .outlineColor = kInk};
}

}  // namespace

// ------------------------------------------------------------------ one trophy

void TrophyUI::SetIcon(const std::string& icon, bool active) {
    // Both values are kept even when the image is gone, so Lit, Icon and DumpState still report
    // what was asked for.
    icon_ = icon;
    lit_ = active;
    if (engine::Image* i = iconImage.Get()) {
        i->SetSprite(icon);
        i->color = active ? kWhite : disabledColor;
    }
}

void TrophyUI::SetTitleImage(const std::string& title, bool active) {
    if (engine::Image* i = titleImage.Get()) {
        i->SetSprite(title);
        i->color = active ? kWhite : disabledColor;
    }
}

void TrophyUI::Initialize(const std::string& icon, const std::string& title, bool active) {
    SetIcon(icon, active);
    SetTitleImage(title, active);
}

void TrophyUI::SetName(const std::string& key, bool active) {
    if (engine::Label* l = nameText.Get()) {
        // A key missing from the table leaves the label empty, so the raw key is not shown to the
        // player.
        l->SetText(Localization::KeyExists(key) ? Localization::TranslateNoError(key) : std::string());
        l->color = active ? kBrown : engine::Color{0.45f, 0.42f, 0.5f, 1};
    }
}

// Rows are clones of the template; without this their fields would still refer to the template's
// own images and label.
void TrophyUI::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(iconImage);
    map.RemapField(titleImage);
    map.RemapField(nameText);
}

void TrophyUI::DumpState(nlohmann::json& out) const {
    out["inUse"] = InUse;
    out["lit"] = lit_;
    out["icon"] = icon_;
}

// ------------------------------------------------------------------ the pop-up

TrophiesPopUp::TrophiesPopUp(const TrophiesPopUp& o)
    : ComponentT(o),
      trophyTemplate(o.trophyTemplate),
      trophiesParent(o.trophiesParent),
      animator(o.animator),
      closeBtn(o.closeBtn),
      titleText(o.titleText),
      titleKey(o.titleKey) {}

void TrophiesPopUp::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(trophyTemplate);
    map.RemapField(trophiesParent);
    map.RemapField(animator);
    map.RemapField(closeBtn);
    map.RemapField(titleText);
}

void TrophiesPopUp::Awake() {
    AndroidBackClosable = true;
    // The copy constructor leaves `bound_` out, so a cloned pop-up adds its own close handler,
    // while a repeated Awake does not add a second one.
    if (!bound_) {
        bound_ = true;
        if (TButton* b = closeBtn.Get()) b->OnClickDown_zero.Add([this] { ClosePopUp(); });
    }
    // The pool is not copied either: a clone starts empty and makes its own rows instead of
    // sharing the original's.
    if (trophiesPool.empty()) InitializeTrophiesPool(POOL_SIZE);
}

TrophyUI* TrophiesPopUp::NewRow() {
    TrophyUI* original = trophyTemplate.Get();
    GameObject* parent = trophiesParent.Get();
    // Without a template or a grid no row can be made; callers have to handle null.
    if (!original || !parent) return nullptr;
    TrophyUI* row = engine::Instantiate(original, parent);
    if (auto* rt = engine::RectTransform::Of(row->gameObject())) rt->SetDefaultScale();
    row->gameObject()->SetActive(true);
    trophiesPool.emplace_back(row);
    return row;
}

void TrophiesPopUp::InitializeTrophiesPool(int count) {
    for (int i = 0; i < count; ++i) NewRow();
}

// Takes the first free row in pool order, so after ClearPool the ids fill the grid from its start.
// When none is free the pool grows for good: eight ids with six rows add two, which the next
// opening reuses.
TrophyUI* TrophiesPopUp::GetTrophyUI() {
    for (auto& w : trophiesPool)
        if (TrophyUI* row = w.Get(); row && !row->InUse) {
            row->InUse = true;
            return row;
        }
    TrophyUI* row = NewRow();
    if (row) row->InUse = true;
    return row;
}

// Only the flags change. The rows stay visible with their sprites, so the window does not empty
// during the exit animation.
void TrophiesPopUp::ClearPool() {
    for (auto& w : trophiesPool)
        if (TrophyUI* row = w.Get()) row->InUse = false;
}

void TrophiesPopUp::FitRows(int rows) {
    // More rows than the window holds: the grid shrinks to fit.
    GameObject* parent = trophiesParent.Get();
    auto* rt = parent ? engine::RectTransform::Of(parent) : nullptr;
    if (!rt) return;
    // Four rows take 4 × 330 + 3 × 20 = 1380.
    const float shown = kRowsShown * kCell.y + (kRowsShown - 1) * kSpacing.y;
    // The maximum keeps zero rows at a height of 0 instead of one negative spacing.
    const float needed = rows * kCell.y + std::max(0, rows - 1) * kSpacing.y;
    // Five rows need 5 × 330 + 4 × 20 = 1730, so the grid is scaled by 1380 / 1730, about 0.8.
    // Four or fewer stay at 1.
    const float scale = needed > shown ? shown / needed : 1.f;
    rt->localScale = {scale, scale, 1};
    // The height is the unscaled one; the scale brings it back to 1380 on screen.
    rt->sizeDelta.y = needed;
}

void TrophiesPopUp::InitializeTrophies() {
    // Cleared before the early return, so an opening without challenges does not report the ids of
    // the one before.
    shownIds_.clear();
    ChallengesManager* challenges = ChallengesManager::i();
    if (!challenges) {
        Trace::LogError("Trophies: the challenges are not running; no trophies to show");
        return;
    }
    const std::vector<std::string> won = WonIds();
    for (const std::string& id : challenges->GetAllChallengesIDs()) {
        TrophyUI* row = GetTrophyUI();
        // A null row means the template or the grid is gone, so the remaining ids would fail too.
        if (!row) break;
        const bool lit = std::find(won.begin(), won.end(), id) != won.end();
        row->Initialize(challenges->GetTrophyImage(id), challenges->GetTitleImage(id), lit);
        row->SetName("<CHALLENGE_" + id + ">", lit);
        shownIds_.push_back(id);
    }
    // Unused pool rows still take up cells, so the larger of the two counts decides. Adding
    // kColumns - 1 rounds up: two ids with six rows give 8 / 3 = 2 rows, seven ids give 9 / 3 = 3.
    const int rows = static_cast<int>(std::max(shownIds_.size(), trophiesPool.size()) + kColumns - 1) / kColumns;
    FitRows(rows);
}

void TrophiesPopUp::SetTitle() {
    if (engine::Label* l = titleText.Get()) l->SetText(titleKey.GetString());
}

void TrophiesPopUp::InitializePopUp() {
    // A new number makes the callbacks of earlier openings stale, including an exit animation that
    // is still running.
    ++opening_;
    interactable = false;
    closing_ = false;
    AndroidBackClosable = true;
    // Must come before InitializeTrophies: with the flags of the last opening still set, every id
    // would get a newly made row.
    ClearPool();
    InitializeTrophies();
    SetTitle();
    const int opening = opening_;
    auto opened = [this, opening] {
        // A close during the enter animation wins: the pop-up must not become interactable while
        // it is leaving.
        if (opening == opening_ && !closing_) interactable = true;
    };
    if (Template_Animation_UIPanel* a = animator.Get()) {
        a->gameObject()->SetActive(true);
        a->StartEnterAnimation(opened);
    } else {
        opened();
    }
}

void TrophiesPopUp::ClosePopUp() {
    if (closing_ || !gameObject()->ActiveSelf()) return;  // one close per opening
    // Stays set after the exit has finished, until the next InitializePopUp clears it.
    closing_ = true;
    interactable = false;
    ClearPool();
    const int opening = opening_;
    auto finish = [this, opening] {
        // Reopened during the exit: the old close neither runs DoOnClose nor hides the window that
        // is now in use again.
        if (opening != opening_) return;
        // Runs while the object is still active. The function is static and is not cleared here,
        // so it also runs at later closes until it is replaced.
        if (DoOnClose) DoOnClose();
        gameObject()->SetActive(false);
    };
    Template_Animation_UIPanel* a = animator.Get();
    // Under a hidden parent the exit is not animated and the close completes within this call.
    if (a && gameObject()->ActiveInHierarchy())
        a->StartExitAnimation(finish);
    else
        finish();
}

void TrophiesPopUp::DumpState(nlohmann::json& out) const {
    out["interactable"] = interactable;
    out["closing"] = closing_;
    out["pool"] = trophiesPool.size();
    out["ids"] = shownIds_;
    nlohmann::json lit = nlohmann::json::array();
    for (const auto& w : trophiesPool)
        if (const TrophyUI* row = w.Get(); row && row->InUse && row->Lit()) lit.push_back(row->Icon());
    // Empty once a close has begun, because ClearPool has already reset InUse.
    out["litIcons"] = lit;
}

// ------------------------------------------------------------------ the view

namespace {

// Positions count from the parent's centre: the ribbon at y 820 sits near the top of a window that
// reaches 880 up.
GameObject* At(const std::string& name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size) {
    return widgets::Node(name, parent, {0.5f, 0.5f}, pos, size);
}

// One trophy card: the shelf, the trophy, the challenge's banner and its name.
TrophyUI* BuildRow(GameObject* parent) {
    GameObject* card = At("Trophy", parent, {0, 0}, kCell);
    widgets::AddImage(card, "Trophy_Shelf", {.sliced = true});
    auto* row = card->AddComponent<TrophyUI>();
    // The default sprites are what a pooled row shows until an id is first put on it.
    row->iconImage = widgets::AddImage(At("Icon", card, {0, 50}, {210, 210}), "Challenge_Trophy_Default",
                                       {.preserveAspect = true});
    row->titleImage = widgets::AddImage(At("Title", card, {0, -88}, {250, 73}), "Challenge_Title_Default",
                                        {.preserveAspect = true});
    row->nameText = widgets::AddLabel(At("Name", card, {0, -142}, {260, 40}), "", Look(28, 0), kBrown);
    return row;
}

void BuildTrophiesPopUp(GameObject* root) {
    widgets::AddScreenCanvas(root, 500);
    // As a raycast target the shade catches taps beside the window, so they do not reach the
    // screen behind.
    widgets::AddImage(widgets::Stretch("Shade", root), "White", {.color = kShade, .raycastTarget = true});
    GameObject* window = At("Window", root, {0, -20}, {980, 1760});
    widgets::AddImage(window, "PanelPurple", {.sliced = true, .raycastTarget = true});
    Template_Animation_UIPanel* panel = widgets::AddAnimatedPanel(window);

    GameObject* ribbon = At("Ribbon", window, {0, 820}, {820, 190});
    widgets::AddImage(ribbon, "Offer_Ribbon", {.sliced = true});
    engine::Label* title = widgets::AddLabel(At("Title", ribbon, {0, 18}, {560, 110}), "", Look(68, 3), kWhite);

    GameObject* closeGo = At("CloseButton", window, {410, 810}, {130, 130});
    widgets::AddImage(closeGo, "Button_Red", {.sliced = true, .raycastTarget = true});
    TButton* close = widgets::AddAnimatedButton(closeGo);
    widgets::AddImage(At("Icon", closeGo, {0, 2}, {70, 70}), "Icon_Close");

    auto* hint = widgets::AddLocalizedLabel(At("Hint", window, {0, 650}, {860, 100}), "<TROPHIES_HINT>",
                                            Localization::TranslateNoError("<TROPHIES_HINT>"), Look(36, 2, true),
                                            kGold);
    hint->Translate(Localization::SelectedLanguage());

    // The rows' grid, top-aligned under the hint.
    const float width = kColumns * kCell.x + (kColumns - 1) * kSpacing.x;
    // The width is 3 × 280 + 2 × 24 = 888. The grid hangs 300 below the window's top edge, and its
    // height stays 0 until FitRows sets it.
    GameObject* grid = widgets::Node("Trophies", window, {0.5f, 1}, {0, -300}, {width, 0});
    // With the pivot at the top edge the grid grows downwards and shrinks towards the hint, not
    // towards its own middle.
    if (auto* rt = engine::RectTransform::Of(grid)) rt->pivot = {0.5f, 1};
    auto* layout = grid->AddComponent<engine::GridLayoutGroup>();
    layout->cellSize = kCell;
    layout->spacing = kSpacing;
    layout->constraint = engine::GridLayoutGroup::FixedColumnCount;
    layout->constraintCount = kColumns;
    layout->childAlignment = engine::TextAnchor::UpperCenter;

    // The template row, kept hidden outside the grid.
    GameObject* templates = At("Templates", root, {0, 0}, kCell);
    TrophyUI* templateRow = BuildRow(templates);
    // Hiding the parent is enough: the row itself stays active, and its clones go under the
    // visible grid.
    templates->SetActive(false);

    auto* popup = root->AddComponent<TrophiesPopUp>();
    popup->AndroidBackClosable = true;
    popup->trophyTemplate = templateRow;
    popup->trophiesParent = grid;
    popup->animator = panel;
    popup->closeBtn = close;
    popup->titleText = title;
}

}  // namespace

void RegisterTrophiesPopUp() { engine::Resources::RegisterTemplate(TrophiesPopUp::TEMPLATE, BuildTrophiesPopUp); }
