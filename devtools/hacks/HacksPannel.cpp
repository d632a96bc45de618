/*
 * Builds a panel of match cheats over the board and carries out what is picked on it: a booster at
 * once, a special tile on a later tap of a cell. Both kinds of pick end in Execute, which changes
 * the match from a plain Action record and then logs it. For a special tile the button closes the
 * panel and leaves a handler on the screen, which calls Execute once a fitting cell is tapped. The
 * chosen colour is shared by the tile pictures and that handler. AddHacksPannel makes and wires
 * the objects; Start then fills the grids by copying the prefabs.
 */
#include "devtools/hacks/HacksPannel.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "framework/images/ImageDictionary.h"
#include "match3/duel/GameController.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/Tile.h"
#include "player/boosters/BoosterBase.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/InputField.h"
#include "ui/widgets/TButton.h"

namespace {

const engine::Color kGold{1, 0.86f, 0.35f, 1};

// A booster's picture: the image dictionary's, else the sprite named after the booster.
engine::SpritePtr BoosterImage(const BoosterBase& booster) {
    if (ImageDictionary::instance())
        if (auto s = ImageDictionary::GetImage(booster.ImageName())) return s;
    std::string name = "Booster_";
    // Spaces are dropped for the sprite's name: Lata de Comida is looked up as
    // Booster_LatadeComida.
    for (char c : booster.Name())
        if (c != ' ') name += c;
    return engine::SpriteLibrary::Get().Load(name, 120, 120);
}

engine::GameObject* ImageChild(engine::GameObject* button) {
    return button ? button->Find("Image") : nullptr;
}

std::string SpriteName(const engine::Image* image) {
    return image && image->sprite ? image->sprite->name : std::string();
}

}  // namespace

// ---------------------------------------------------------------- set-up

void HacksPannel::Start() {
    // The grids are filled before the prefabs are hidden, because each copy is taken from an
    // active prefab. SelectColor comes last: it draws the tile pictures and marks the colour
    // button, so both have to exist.
    InstantiateBoosters();
    InstantiateColors();
    for (Board::Transforms t : kOffered) InstantiateTransform(t);
    for (auto* prefab : {boosterPrefab.Get(), colorPrefab.Get(), transformPrefab.Get()})
        if (prefab) prefab->SetActive(false);
    SelectColor(Board::Colores::Rojo);
}

void HacksPannel::InstantiateBoosters() {
    for (BoosterBase* b : Boosters::All())
        if (b) InstantiateBooster(b);
}

void HacksPannel::InstantiateBooster(BoosterBase* booster) {
    engine::GameObject* prefab = boosterPrefab.Get();
    engine::GameObject* grid = boostersGrid.Get();
    if (!prefab || !grid) return;
    prefab->SetActive(true);
    engine::GameObject* copy = engine::Instantiate(prefab, grid);
    copy->SetName("Booster_" + booster->Name());
    if (auto* rt = engine::RectTransform::Of(copy)) rt->SetDefaultScale();
    if (engine::GameObject* image = ImageChild(copy))
        if (auto* img = image->GetComponent<engine::Image>()) img->sprite = BoosterImage(*booster);
    // The handler keeps the name, not the pointer, because an Action names its booster and Execute
    // looks it up again. The cell -1, -1 means no cell.
    const std::string name = booster->Name();
    if (auto* button = copy->GetComponent<TButton>())
        button->OnClick_zero.Add([name] { Execute({Action::Types::Booster, name, {-1, -1}, {}, {}}); });
}

void HacksPannel::InstantiateColors() {
    engine::GameObject* prefab = colorPrefab.Get();
    engine::GameObject* grid = colorsGrid.Get();
    InGameUIController* screen = InGameUIController::i();
    if (!prefab || !grid || !screen) return;
    prefab->SetActive(true);
    engine::Weak<HacksPannel> self(this);
    const auto& rows = screen->boardData.tileSprites;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        engine::GameObject* copy = engine::Instantiate(prefab, grid);
        copy->SetName("Color" + std::to_string(i));
        if (auto* rt = engine::RectTransform::Of(copy)) rt->SetDefaultScale();
        if (auto* img = copy->GetComponent<engine::Image>()) img->color = rows[i].color;
        // The button's place in the table is its colour, whatever the row's value.
        const auto value = static_cast<Board::Colores>(i);
        if (auto* button = copy->GetComponent<TButton>())
            button->OnClick_zero.Add([self, value] {
                if (HacksPannel* p = self.Get()) p->SelectColor(value);
            });
    }
}

// Adds one button and one entry to both transformImages and transformTransforms. SelectColor and
// DumpState match the two lists by index, so a copy without a picture still gets a null entry.
void HacksPannel::InstantiateTransform(Board::Transforms transform) {
    engine::GameObject* prefab = transformPrefab.Get();
    engine::GameObject* grid = transformsGrid.Get();
    if (!prefab || !grid) return;
    prefab->SetActive(true);
    engine::GameObject* copy = engine::Instantiate(prefab, grid);
    copy->SetName(std::string("Transform_") + (transform == Board::Transforms::None ? "None" : Board::TransformName(transform)));
    if (auto* rt = engine::RectTransform::Of(copy)) rt->SetDefaultScale();
    engine::GameObject* image = ImageChild(copy);
    transformImages.emplace_back(image ? image->GetComponent<engine::Image>() : nullptr);
    transformTransforms.push_back(transform);
    engine::Weak<HacksPannel> self(this);
    if (auto* button = copy->GetComponent<TButton>())
        button->OnClick_zero.Add([self, transform] {
            if (HacksPannel* p = self.Get()) {
                p->Toggle();
                p->SelectTranform(transform);
            }
        });
}

// ---------------------------------------------------------------- operations

bool HacksPannel::IsOpen() const { return pannel.Get() && pannel->ActiveInHierarchy(); }

// Opens or closes the panel by what is visible now, and moves the keyboard hold along with it. The
// helpers are filled up on closing as well as on opening, and even if there is no panel object.
void HacksPannel::Toggle() {
    MaxOutHelpers();
    engine::GameObject* p = pannel.Get();
    if (!p) return;
    const bool open = !p->ActiveInHierarchy();
    p->SetActive(open);
    HoldKeyboard(open);
}

// Only leftHelpers is filled; rightHelpers, which DumpState reports as the opponent's, is left
// alone. Without a match nothing happens, and without a screen the counts change but no button is
// updated.
void HacksPannel::MaxOutHelpers() {
    GameController* gc = GameController::i();
    if (!gc) return;
    for (auto& h : gc->leftHelpers) h.count = kMaxHelpers;
    if (InGameUIController* screen = InGameUIController::i()) screen->UpdateHelperButtons();
}

// Redraws the tile pictures in the new colour and moves the frame to its button. A pick that is
// already waiting is affected too, since its handler reads color at the moment of the tap.
void HacksPannel::SelectColor(Board::Colores selected) {
    color = selected;
    for (std::size_t i = 0; i < transformImages.size() && i < transformTransforms.size(); ++i)
        if (engine::Image* img = transformImages[i].Get()) {
            img->sprite = GetTileSprite(color, transformTransforms[i]);
            img->SetVerticesDirty();
        }
    // The chosen colour's button carries the frame.
    if (engine::GameObject* grid = colorsGrid.Get())
        for (int i = 0;; ++i) {
            // The buttons are found by name, so the numbers must run from 0 without a gap: with
            // three of them the search for Color3 finds nothing and ends the loop.
            engine::GameObject* b = grid->Find("Color" + std::to_string(i));
            if (!b) break;
            if (engine::GameObject* frame = b->Find("Selected")) frame->SetActive(i == static_cast<int>(color));
        }
}

// Arms the board for a tap with this transform; a second call replaces the first handler. The
// transform is fixed at the time of the pick, the colour only at the tap.
void HacksPannel::SelectTranform(Board::Transforms transform) {
    InGameUIController* screen = InGameUIController::i();
    if (!screen) return;
    *armed_ = false;
    // Each pick has its own flag, shared with its handler. The old flag is cleared and dropped, so
    // an earlier handler that is still held somewhere cannot disarm the new pick.
    armed_ = std::make_shared<bool>(true);
    armedTransform_ = transform;
    engine::Weak<HacksPannel> self(this);
    std::shared_ptr<bool> armed = armed_;
    screen->tileClickedAction = [self, armed, transform](int x, int y) {
        // A tap off the board, or on a cell whose action is not None, returns before the flag is
        // touched, so the pick keeps waiting for a fitting cell.
        if (!Board::instance || !Board::instance->InBoard(x, y)) return false;
        if (Board::GetActionFor({x, y}) != Board::Espciales::None) return false;
        if (Board::IsTransform(x, y)) Board::RemoveTransform(x, y);
        HacksPannel* p = self.Get();
        // The handler is stored on the screen and can outlive the panel; then the colour falls
        // back to Rojo.
        const Board::Colores c = p ? p->color : Board::Colores::Rojo;
        *armed = false;
        Execute({Action::Types::Tile, "", {x, y}, transform, c});
        return true;
    };
}

bool HacksPannel::PickArmed() const {
    const InGameUIController* screen = InGameUIController::i();
    return *armed_ && screen && screen->tileClickedAction;
}

engine::SpritePtr HacksPannel::GetTileSprite(Board::Colores tileColor, Board::Transforms transform) {
    InGameUIController* screen = InGameUIController::i();
    if (!screen) return nullptr;
    const int value = static_cast<int>(tileColor);
    return transform == Board::Transforms::None ? screen->GetSpriteFor(value)
                                                : screen->GetTransformSpriteFor(value, transform);
}

// Works from the action and the global match objects alone, with no panel, so a handler can call
// it even when the panel is gone. The record is logged in the same form for both kinds, with
// player 0 if there is no match.
void HacksPannel::Execute(const Action& action) {
    if (action.Type == Action::Types::Tile)
        SetTile(action.Tile.first, action.Tile.second, action.Color, action.Transform);
    else
        SetBooster(Boosters::ByName(action.Booster, false));
    GameController* gc = GameController::i();
    Match3Log::Log(Match3Log::Action(Match3Log::Action::Types::Hack, gc ? gc->Player() : 0, action.Tile.first,
                                     action.Tile.second, Board::Directions::None, DuelHelper::None, action, ""));
}

// The cell is checked again here, since Execute takes any Action and not just one from a tap. The
// board is changed first and the tile's sprite refreshed after it; without a screen only the board
// changes.
void HacksPannel::SetTile(int x, int y, Board::Colores tileColor, Board::Transforms transform) {
    if (!Board::instance || !Board::instance->InBoard(x, y)) {
        engine::LogError("HacksPannel: no cell (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        return;
    }
    Board::Set(x, y, static_cast<int>(tileColor), transform);
    if (InGameUIController* screen = InGameUIController::i())
        if (Tile* tile = screen->GetTile(x, y)) tile->UpdateSprite(false);
}

void HacksPannel::SetBooster(BoosterBase* booster) {
    GameController* gc = GameController::i();
    if (!gc || !booster) {
        engine::LogError("HacksPannel: no match or no such booster");
        return;
    }
    // Slot 0 gets the booster fully charged: points and maximum are both TilesNeeded, so a booster
    // that needs 12 tiles would stand at 12 of 12.
    gc->boosters[0] = booster;
    booster->Reset();
    gc->boostersPoints[0] = booster->TilesNeeded();
    gc->boostersPointsMax[0] = booster->TilesNeeded();
    if (InGameUIController* screen = InGameUIController::i())
        if (engine::Image* img = screen->boostersData.images[0]) {
            img->sprite = BoosterImage(*booster);
            img->SetVerticesDirty();
        }
}

// ---------------------------------------------------------------- frame

void HacksPannel::HoldKeyboard(bool held) {
    if (holdsKeyboard_ == held) return;
    holdsKeyboard_ = held;
    // Letting go does not simply switch text focus off: it stays on while there is a current input
    // field, so closing the panel does not take the keyboard from that field.
    engine::Input::SetTextFocus(held || TInputField::Current() != nullptr);
}

void HacksPannel::Update() {
    if (!IsOpen()) {
        HoldKeyboard(false);
        return;
    }
    // Set on every frame while open, so a release made elsewhere lasts only until the next Update.
    // HoldKeyboard(true) would return early here once the hold is noted.
    engine::Input::SetTextFocus(true);
    holdsKeyboard_ = true;
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) Toggle();
}

void HacksPannel::OnDestroy() {
    HoldKeyboard(false);
    *armed_ = false;
}

// Writes the panel's state as JSON. The match figures are added only while there is a
// GameController, so a reader must allow for those keys being absent.
void HacksPannel::DumpState(nlohmann::json& out) const {
    out["open"] = IsOpen();
    out["color"] = static_cast<int>(color);
    nlohmann::json transforms = nlohmann::json::array(), sprites = nlohmann::json::array();
    for (std::size_t i = 0; i < transformTransforms.size(); ++i) {
        transforms.push_back(static_cast<int>(transformTransforms[i]));
        sprites.push_back(i < transformImages.size() ? SpriteName(transformImages[i].Get()) : "");
    }
    out["transforms"] = transforms;
    out["transformSprites"] = sprites;
    nlohmann::json boosters = nlohmann::json::array();
    // The copies are what gets listed: the prefab is a child of the panel, not of this grid.
    if (engine::GameObject* grid = boostersGrid.Get())
        for (engine::GameObject* child : grid->Children())
            if (child->ActiveSelf()) boosters.push_back(child->Name());
    out["boosters"] = boosters;
    out["pickArmed"] = PickArmed();
    // Keeps the last transform picked even after it was used, so it says what is waiting only
    // together with pickArmed.
    out["pickTransform"] = static_cast<int>(armedTransform_);
    if (const GameController* gc = GameController::i()) {
        nlohmann::json helpers = nlohmann::json::array();
        for (const auto& h : gc->leftHelpers) helpers.push_back(h.count);
        out["localHelpers"] = helpers;
        nlohmann::json opponent = nlohmann::json::array();
        for (const auto& h : gc->rightHelpers) opponent.push_back(h.count);
        out["opponentHelpers"] = opponent;
        out["booster"] = gc->boosters[0] ? gc->boosters[0]->Name() : "";
        out["boosterPoints"] = gc->boostersPoints[0];
        out["boosterPointsMax"] = gc->boostersPointsMax[0];
    }
}

// ---------------------------------------------------------------- the view

namespace {

TButton* TextButton(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& text, engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size) {
    engine::GameObject* go = widgets::Node(name, parent, anchor, pos, size);
    TButton* b = widgets::AddSpriteButton(go, sprite);
    widgets::AddLabel(widgets::Stretch("Text", go), text, {.size = 44, .outline = 3, .minSize = 24});
    return b;
}

// Sized for a single row of six columns across 940: cells of 140 leave (940 - 840) / 5 = 20
// between them, cells of 120 leave 44.
engine::GameObject* Grid(const std::string& name, engine::GameObject* panel, float y, float cell) {
    engine::GameObject* grid = widgets::Node(name, panel, {0.5f, 1}, {0, y}, {940, cell});
    auto* layout = grid->AddComponent<engine::GridLayoutGroup>();
    layout->cellSize = {cell, cell};
    layout->spacing = {(940 - 6 * cell) / 5, 0};
    layout->constraint = engine::GridLayoutGroup::FixedColumnCount;
    layout->constraintCount = 6;
    layout->childAlignment = engine::TextAnchor::MiddleCenter;
    return grid;
}

void Heading(engine::GameObject* panel, const std::string& text, float y) {
    widgets::AddLabel(widgets::Node("Heading" + text, panel, {0.5f, 1}, {0, y}, {900, 60}), text,
                      {.size = 44, .outline = 3, .align = engine::TextAnchor::MiddleLeft}, kGold);
}

// A button of `cell` with a picture child "Image".
engine::GameObject* PictureButton(const std::string& name, engine::GameObject* parent, float cell) {
    engine::GameObject* b = widgets::Node(name, parent, {0.5f, 0.5f}, {0, 0}, {cell, cell});
    widgets::AddSpriteButton(b, "Button_Grey");
    // The name has to stay Image, since ImageChild looks it up. At cell - 24 a 140 button has a
    // 116 picture with 12 free on each side.
    engine::GameObject* image = widgets::Node("Image", b, {0.5f, 0.5f}, {0, 0}, {cell - 24, cell - 24});
    widgets::AddImage(image, "", {.preserveAspect = true});
    return b;
}

}  // namespace

HacksPannel* AddHacksPannel(InGameUIController& screen) {
    engine::GameObject* column = screen.gameObject()->Find("Column");
    if (!column) column = screen.gameObject();
    engine::GameObject* root = widgets::Node("Hacks", column, {0, 0}, {1, 1}, {0, 0}, {0, 0});

    // The panel over the board.
    engine::GameObject* panel = widgets::Node("HacksPannel", root, {0.5f, 0.5f}, {0, -120}, {1020, 1160});
    widgets::AddImage(panel, "PanelPurple", {.sliced = true, .raycastTarget = true});
    widgets::AddLabel(widgets::Node("Title", panel, {0.5f, 1}, {0, -80}, {900, 100}), "Hacks",
                      {.size = 72, .outline = 4}, kGold);
    Heading(panel, "Booster", -175);
    engine::GameObject* boosters = Grid("Boosters", panel, -290, 140);
    Heading(panel, "Colour", -415);
    engine::GameObject* colors = Grid("Colors", panel, -520, 120);
    Heading(panel, "Special tile", -645);
    engine::GameObject* transforms = Grid("Transforms", panel, -760, 140);
    widgets::AddLabel(widgets::Node("Hint", panel, {0.5f, 1}, {0, -880}, {900, 60}),
                      "A special tile closes the panel: then tap a cell.", {.size = 32, .outline = 2, .minSize = 20});
    TButton* close = TextButton(panel, "CloseButton", "Button_Red", "Close", {0.5f, 0}, {0, 110}, {380, 120});

    engine::GameObject* boosterPrefab = PictureButton("BoosterPrefab", panel, 140);
    engine::GameObject* colorPrefab = widgets::Node("ColorPrefab", panel, {0.5f, 0.5f}, {0, 0}, {120, 120});
    widgets::AddSpriteButton(colorPrefab, "Button_Grey");
    // SelectColor finds this frame by the name Selected. At 136 it stands 8 out on each side of
    // the 120 button.
    engine::GameObject* frame = widgets::Node("Selected", colorPrefab, {0.5f, 0.5f}, {0, 0}, {136, 136});
    widgets::AddImage(frame, "Frame", {.sliced = true});
    frame->SetActive(false);
    engine::GameObject* transformPrefab = PictureButton("TransformPrefab", panel, 140);

    // The component goes on the root, not on the panel, because Toggle switches the panel off and
    // Update still has work to do then. The fields are set after AddComponent, so this counts on
    // Start running later, as Start reads them.
    auto* hacks = root->AddComponent<HacksPannel>();
    hacks->pannel = panel;
    hacks->boosterPrefab = boosterPrefab;
    hacks->boostersGrid = boosters;
    hacks->colorPrefab = colorPrefab;
    hacks->colorsGrid = colors;
    hacks->transformPrefab = transformPrefab;
    hacks->transformsGrid = transforms;

    // Its button, between the two players' helpers.
    TButton* toggle = TextButton(root, "HacksButton", "Button_Orange", "Hacks", {0.5f, 0}, {0, 120}, {240, 110});
    engine::Weak<HacksPannel> weak(hacks);
    auto flip = [weak] {
        if (HacksPannel* p = weak.Get()) p->Toggle();
    };
    toggle->OnClick_zero.Add(flip);
    close->OnClick_zero.Add(flip);
    panel->SetActive(false);
    return hacks;
}
