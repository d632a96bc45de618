/*
 * Builds the level list over the home screen and starts levels from it. BuildNivelesTest makes the
 * objects once and hands them to the component; Show then fills the list through Initialize and
 * activates the panel. A tap on a row or on the go-next button goes through StartLevel to
 * MenuController and hides the panel afterwards. Enabling and disabling the panel's object moves
 * BackKey::PanelsShowing up and down, which marks the back key as taken. The static instance is
 * how Show and Hide find the component.
 */
#include "devtools/testers/NivelesTest.h"

#include "engine/Input.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "framework/BackKey.h"
#include "gameflow/flow/GameFlow.h"
#include "match3/levels/SinglePlayerController.h"
#include "menus/MenuController.h"
#include "player/profile/Profile.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

namespace {
const engine::Color kGold{1, 0.86f, 0.35f, 1};

std::string Place(int page, int position) {
    return "Page: " + std::to_string(page) + ", Position: " + std::to_string(position);
}
}  // namespace

// Fills the list before the panel appears, so the next level shown follows the present profile.
// Without an instance nothing happens.
void NivelesTest::Show() {
    NivelesTest* t = instance.Get();
    if (!t) return;
    t->Initialize();
    if (engine::GameObject* p = t->pannel.Get()) p->SetActive(true);
}

void NivelesTest::Hide() {
    if (NivelesTest* t = instance.Get()) t->Hidenos();
}

void NivelesTest::Hidenos() {
    if (engine::GameObject* p = pannel.Get()) p->SetActive(false);
}

bool NivelesTest::Open() const { return pannel.Get() && pannel->ActiveSelf(); }

// False means that there is no MenuController; true means that the level was handed to it. Without
// a flow or a profile the mode is left alone and the level is still requested.
bool NivelesTest::StartLevel(int page, int position) {
    MenuController* menu = MenuController::i();
    if (!menu) return false;
    // The level plays as a single-player match whatever the home screen's last mode was (the
    // match screen reads the mode from the profile, as the home's single-player button sets it).
    if (GameFlow_Template* flow = GameFlow_Template::Existing(); flow && flow->Profile)
        flow->Profile->GameMode = GameTypes::Singleplayer;
    menu->LoadSinglePlayerLevel(page, position);
    return true;
}

// Works the next level out again at the tap instead of keeping the one on the label. Without a
// profile GetNext gets (-1, -1). The panel closes even when StartLevel returns false.
void NivelesTest::LoadNext() {
    const GameFlow_Template* flow = GameFlow_Template::Existing();
    const Profile* p = flow ? flow->Profile.get() : nullptr;
    const SingleLevel next = p ? SinglePlayerController::GetNext(p->LastSinglePlayerLevel.page, p->LastSinglePlayerLevel.position)
                               : SinglePlayerController::GetNext(-1, -1);
    StartLevel(next.page, next.position);
    Hidenos();
}

void NivelesTest::Initialize() {
    engine::GameObject* row = prefab.Get();
    engine::GameObject* list = content.Get();
    if (!row || !list) return;
    // The template is active just while it is copied; the last line switches it off again. The
    // early return above comes first, so a missing list leaves it as it was.
    row->SetActive(true);
    const GameFlow_Template* flow = GameFlow_Template::Existing();
    const Profile* p = flow ? flow->Profile.get() : nullptr;
    const SingleLevel next = p ? SinglePlayerController::GetNext(p->LastSinglePlayerLevel.page, p->LastSinglePlayerLevel.position)
                               : SinglePlayerController::GetNext(-1, -1);
    if (engine::Label* l = nextText.Get()) l->SetText("Go Next\n" + Place(next.page, next.position));
    // A new list replaces the old one: the buttons of an earlier Show go.
    for (auto& old : buttons_)
        if (engine::GameObject* go = old.Get()) engine::DestroyImmediate(go);
    buttons_.clear();
    engine::Weak<NivelesTest> self(this);
    for (const SingleLevel& level : SinglePlayerController::AllLevels) {
        engine::GameObject* copy = engine::Instantiate(row, list);
        if (auto* rt = engine::RectTransform::Of(copy)) rt->SetDefaultScale();
        copy->SetName("Level" + std::to_string(level.id));
        if (engine::GameObject* t = copy->Find("Text"))
            if (auto* label = t->GetComponent<engine::Label>())
                label->SetText("ID: " + std::to_string(level.id) + "\n" + Place(level.page, level.position));
        if (TButton* b = copy->GetComponent<TButton>()) {
            const int page = level.page, position = level.position;
            // Page and position are copied into the callback and the component is held weakly, so
            // a tap after the component is gone finds nothing to hide. StartLevel is static and
            // needs no instance.
            b->OnClick_zero.Add([self, page, position] {
                StartLevel(page, position);
                if (NivelesTest* t = self.Get()) t->Hidenos();
            });
        }
        buttons_.emplace_back(copy);
    }
    auto* rt = engine::RectTransform::Of(list);
    // The height is worked out here, not by the layout group: 30 levels would give 200 * 30 + 450
    // = 6450. The width stays as it was.
    rt->sizeDelta = {rt->sizeDelta.x, kRow * static_cast<float>(SinglePlayerController::AllLevels.size()) + kExtra};
    row->SetActive(false);
}

void NivelesTest::Awake() {
    instance = this;
    gameObject()->SetActive(false);
}

// Touches the shared counter just when the state changes: enable, disable, destroy gives +1, -1,
// 0. Without counted_ the call in OnDestroy could subtract a second time and upset the count for
// other panels.
void NivelesTest::CountPanel(bool showing) {
    if (showing == counted_) return;
    counted_ = showing;
    BackKey::PanelsShowing += showing ? 1 : -1;
}

// While pannel is not yet set the comparison is false, so an enable during construction is not
// counted.
void NivelesTest::OnEnable() { CountPanel(pannel.Get() == gameObject()); }
void NivelesTest::OnDisable() { CountPanel(false); }
void NivelesTest::OnDestroy() {
    CountPanel(false);
    // A newer component may have taken over instance; it must stay registered when an older one
    // goes.
    if (instance.Get() == this) instance = nullptr;
}

void NivelesTest::Update() {
    if (engine::Input::BackKeyDown()) Hidenos();
}

// The labels follow the list order, with an empty string for a button that is gone or has no
// label, so the indices still match buttons_. Without a content object contentHeight is left out.
void NivelesTest::DumpState(nlohmann::json& out) const {
    nlohmann::json labels = nlohmann::json::array();
    for (const auto& b : buttons_) {
        const engine::GameObject* go = b.Get();
        const engine::GameObject* t = go ? go->Find("Text") : nullptr;
        const auto* label = t ? t->GetComponent<engine::Label>() : nullptr;
        labels.push_back(label ? label->text() : "");
    }
    out["labels"] = labels;
    out["open"] = Open();
    out["next"] = nextText.Get() ? nextText->text() : "";
    if (const auto* rt = content.Get() ? engine::RectTransform::Of(content.Get()) : nullptr)
        out["contentHeight"] = rt->sizeDelta.y;
}

// ---- the panel ----

namespace {
// The label stretches over the button, 40 narrower and 10 lower: a button of 860 x 150 gets a text
// area of 820 x 140. When caption is given it receives the label, so the text can be changed
// later.
TButton* TextButton(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& text, engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size,
                    engine::Label** caption = nullptr) {
    engine::GameObject* go = widgets::Node(name, parent, anchor, pos, size);
    TButton* b = widgets::AddSpriteButton(go, sprite);
    engine::Label* l = widgets::AddLabel(widgets::Node("Text", go, {0, 0}, {1, 1}, {0, 0}, {-40, -10}), text,
                                         {.size = 42, .outline = 3, .minSize = 24});
    if (caption) *caption = l;
    return b;
}
}  // namespace

NivelesTest* BuildNivelesTest(engine::GameObject* home) {
    (void)home;   // the panel stands on a canvas of its own, over the home screen's
    engine::GameObject* root = engine::GameObject::Create("NivelesTestCanvas");
    widgets::AddScreenCanvas(root, 900);
    engine::GameObject* panel = widgets::Stretch("NivelesTest", root);
    widgets::AddImage(panel, "White", {.color = {0.02f, 0.03f, 0.08f, 0.75f}, .raycastTarget = true});
    engine::GameObject* box = widgets::Node("Panel", panel, {0.5f, 0.5f}, {0, 0}, {1000, 1760});
    widgets::AddImage(box, "PanelPurple", {.sliced = true, .raycastTarget = true});
    widgets::AddLabel(widgets::Node("Title", box, {0.5f, 1}, {0, -85}, {900, 100}), "Levels",
                      {.size = 70, .outline = 4}, kGold);
    engine::Label* next = nullptr;
    TButton* goNext = TextButton(box, "GoNextButton", "Button_Green", "Go Next", {0.5f, 1}, {0, -235}, {860, 150}, &next);

    engine::GameObject* view = widgets::Node("Scroll", box, {0.5f, 0.5f}, {0, -80}, {900, 1230});
    widgets::AddImage(view, "White", {.color = {0, 0, 0, 0.2f}, .raycastTarget = true});
    view->AddComponent<engine::RectMask2D>();
    engine::GameObject* content = widgets::Node("Content", view, {0.5f, 1}, {0, 0}, {900, NivelesTest::kExtra});
    auto* crt = engine::RectTransform::Of(content);
    // Pinned at its top edge, so the content grows downwards when Initialize sets a new height.
    crt->pivot = {0.5f, 1};
    auto* column = content->AddComponent<engine::VerticalLayoutGroup>();
    column->spacing = NivelesTest::kRow - 180;   // rows of 180 with their gap: 200 each
    column->padding.top = 25;
    // Rows keep their own 860 x 180; a group that resized them would break the 200 per row that
    // Initialize counts on.
    column->childControlWidth = column->childControlHeight = false;
    column->childForceExpandWidth = column->childForceExpandHeight = false;
    column->childAlignment = engine::TextAnchor::UpperCenter;
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->content = crt;
    scroll->horizontal = false;
    scroll->movementType = engine::ScrollRect::MovementType::Clamped;

    // The level button's template.
    engine::GameObject* row = widgets::Node("LevelButton", box, {0.5f, 0.5f}, {0, 0}, {860, 180});
    widgets::AddImage(row, "Button_Blue", {.sliced = true, .raycastTarget = true});
    widgets::AddAnimatedButton(row)->Animate_OnDown = false;
    // Initialize looks this child up by the name "Text" to write the level into each copy.
    widgets::AddLabel(widgets::Node("Text", row, {0, 0}, {1, 1}, {0, 0}, {-60, -20}), "",
                      {.size = 44, .outline = 3, .minSize = 26});
    row->SetActive(false);

    TButton* close = TextButton(box, "CloseButton", "Button_Red", "Close", {0.5f, 0}, {0, 90}, {420, 120});

    // The fields are filled after the component is added, so Awake cannot rely on them; it
    // switches off its own object instead, which is this panel.
    auto* t = panel->AddComponent<NivelesTest>();
    t->pannel = panel;
    t->content = content;
    t->prefab = row;
    t->nextText = next;
    engine::Weak<NivelesTest> weak(t);
    goNext->OnClick_zero.Add([weak] {
        if (NivelesTest* n = weak.Get()) n->LoadNext();
    });
    close->OnClick_zero.Add([weak] {
        if (NivelesTest* n = weak.Get()) n->Hidenos();
    });
    return t;
}
