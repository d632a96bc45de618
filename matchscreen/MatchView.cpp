/*
 * Builds the match screen in code and returns the controller that drives it. BuildMatchView
 * creates the canvas and the controller first, then adds the parts roughly from back to front and
 * stores in the controller the references it needs later. Small helpers make a node, picture,
 * label or animator; larger ones make the tile, the removal copies, the particles and a player's
 * panel. Creation order matters, because later siblings draw over earlier ones. Templates are
 * built once and left inactive, and the duel is attached afterwards by the scene.
 */
#include "matchscreen/MatchView.h"
#include "matchscreen/SinglePlayerScreen.h"

#include <string>

#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "matchscreen/ComboMessages.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/BoosterScreen.h"
#include "matchscreen/GameEndScreen.h"
#include "online/presence/ConnectionIssues.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;
using engine::Vector2;

namespace {

constexpr engine::Color kGold{1.0f, 0.83f, 0.24f, 1};
constexpr engine::Color kWhite{1, 1, 1, 1};

// The pivot is the point of the node that lands on pos, measured from the anchor. It defaults to
// the centre; cells and tiles pass the top left corner and bars the left edge.
GameObject* Node(const std::string& name, GameObject* parent, Vector2 anchor, Vector2 pos,
                 Vector2 size, Vector2 pivot = {0.5f, 0.5f}) {
    GameObject* go = widgets::Node(name, parent, anchor, pos, size);
    engine::RectTransform::Of(go)->pivot = pivot;
    return go;
}

using widgets::Stretch;

// Pictures are rasterised at the size they are drawn (sliced ones compose their own).
engine::Image* Img(GameObject* go, const std::string& sprite, bool sliced = false,
                   engine::Color color = kWhite) {
    return widgets::AddImage(go, sprite, {.color = color, .sliced = sliced, .rectSized = true});
}

engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color = kWhite,
                   engine::TextAnchor align = engine::TextAnchor::MiddleCenter) {
    // Text overflows sideways instead of wrapping, so a label may grow past its node's width
    // unless the caller turns on best fit, as the player name does.
    return widgets::AddLabel(go, text,
                             {.size = size, .outline = 2, .overflow = engine::HorizontalWrapMode::Overflow, .align = align},
                             color);
}

engine::Animator* Anim(GameObject* go, const std::string& controller) {
    auto* a = go->AddComponent<engine::Animator>();
    a->runtimeAnimatorController = engine::AnimatorController::Load(controller);
    return a;
}

engine::ColorEffect* Effect(GameObject* go) {
    return go->AddComponent<engine::ColorEffect>();
}

// An icon child centred in its parent.
engine::Image* Icon(const std::string& name, GameObject* parent, const std::string& sprite, float size,
                    bool active = true) {
    auto* go = Node(name, parent, {0.5f, 0.5f}, {0, 0}, {size, size});
    auto* img = Img(go, sprite);
    // The node is square, so a picture of other proportions is fitted inside it instead of being
    // stretched.
    img->preserveAspect = true;
    go->SetActive(active);
    return img;
}

// The index is the tile value and the word is part of the sprite name, so the order must agree
// with the tints that BuildMatchView sets by position.
const char* kColours[6] = {"Rojo", "Azul", "Verde", "Naranja", "Rosa", "Amarillo"};

// One tile with every look it can take built in as children. Below the icon node only the base
// picture starts active; basket, ice, jail, sun and sausages wait switched off, so a tile changes
// its look by switching children instead of creating them.
GameObject* BuildTileTemplate(GameObject* parent) {
    // Anchor and pivot are both the top left corner, as for the board's cells, so a tile and a
    // cell at the same position cover the same 136 by 136 square.
    auto* tile = Node("TilePrefab", parent, {0, 1}, {0, 0}, {136, 136}, {0, 1});
    // The tile node has no picture of its own, so this component gives it an area that can be hit.
    tile->AddComponent<engine::RaycastTarget>();
    Anim(tile, "Tile");
    tile->AddComponent<MatchAnimatorEvents>();
    tile->AddComponent<engine::Button>();
    tile->AddComponent<engine::EventTrigger>();
    auto* icon = Node("Icon", tile, {0.5f, 0.5f}, {0, 0}, {136, 136});
    icon->AddComponent<engine::CanvasGroup>();
    Effect(Icon("BaseIcon", icon, "Tile_Rojo", 124)->gameObject());
    Effect(Icon("Basket", icon, "Obstacle_Basket", 124, false)->gameObject());
    Effect(Icon("Ice", icon, "Obstacle_Ice", 132, false)->gameObject());
    auto* jail = Icon("Jail", icon, "Obstacle_Jail", 132, false)->gameObject();
    Effect(jail);
    // Active itself but under an inactive parent, so it appears together with the jail, while the
    // key needs its own switch.
    Icon("Pineapple", jail, "Obstacle_Pineapple", 84);
    Icon("Key", jail, "Obstacle_JailKey", 84, false);
    auto* sun = Node("Sun", icon, {0.5f, 0.5f}, {0, 0}, {136, 136});
    sun->SetActive(false);
    Effect(Icon("Box", sun, "Obstacle_Box", 124)->gameObject());
    Effect(Icon("Aspas", sun, "Obstacle_SunBlades", 124)->gameObject());
    Effect(Icon("Sun", sun, "Obstacle_Sun", 100)->gameObject());
    auto* sausages = Icon("Sausages", icon, "Obstacle_Sausage", 124, false)->gameObject();
    Effect(sausages);
    // The children are named "1" to "5" after the number in their sprite, and all start hidden.
    for (int i = 1; i <= 5; ++i)
        Icon(std::to_string(i), sausages, "Obstacle_SausageCharge" + std::to_string(i), 124, false);
    Lbl(Node("Text", sausages, {0.5f, 0}, {0, 18}, {120, 36}), "+10", 26, kGold);
    // The template sits in the same node as the board's tiles, so it must be inactive or it would
    // show as an extra tile in the corner.
    tile->SetActive(false);
    return tile;
}

// Builds the copy that is animated when a tile goes. Both variants share three stacked icons;
// withActions adds an action icon and the obstacle pieces. Each variant stores different
// controller fields, so the two calls don't overwrite each other.
GameObject* BuildRemovalTemplate(const std::string& name, GameObject* parent, bool withActions,
                                 InGameUIController* ui) {
    auto* copy = Node(name, parent, {0, 1}, {0, 0}, {136, 136});
    copy->AddComponent<engine::CanvasGroup>();
    Anim(copy, "TileAnimation");
    copy->AddComponent<MatchAnimatorEvents>();
    auto* i1 = Icon("Icon", copy, "Tile_Rojo", 124);
    auto* i2 = Icon("Icon2", copy, "Tile_Rojo", 124);
    auto* i3 = Icon("Icon3", copy, "Tile_Rojo_Horizontal4", 124);
    for (auto* i : {i1, i2, i3}) Effect(i->gameObject());
    // Hidden by alpha with the objects still active, unlike most obstacle pieces below, which are
    // switched off.
    i2->color.a = 0;
    i3->color.a = 0;
    // Only the plain variant stores its three icons. If the action variant did so too, its later
    // call would replace them with icons from the wrong template.
    if (!withActions) {
        ui->boardData.tileAnimationIcon = i1;
        ui->boardData.tileAnimationIcon2 = i2;
        ui->boardData.tileAnimationIcon3 = i3;
        copy->SetActive(false);
        return copy;
    }
    // With all three shared icons transparent, the action icon is the one picture that shows at
    // first.
    i1->color.a = 0;
    ui->boardData.tileAnimationActionIcon = Icon("ActionIcon", copy, "Tile_Rojo", 124);
    Icon("Basket", copy, "Obstacle_Basket", 124, false);
    Icon("Ice", copy, "Obstacle_Ice", 132, false);
    Icon("Sausages", copy, "Obstacle_Sausage", 124, false);
    auto* sun = Node("Sun", copy, {0.5f, 0.5f}, {0, 0}, {136, 136});
    Icon("Box", sun, "Obstacle_Box", 124);
    Icon("Aspas", sun, "Obstacle_SunBlades", 124);
    Icon("Sun", sun, "Obstacle_Sun", 100);
    sun->SetActive(false);
    // Holds the same three pictures as the sun group above, but under its own parent, so each
    // group can be switched or animated without the other.
    auto* box = Node("Box", copy, {0.5f, 0.5f}, {0, 0}, {136, 136});
    Icon("Box", box, "Obstacle_Box", 124);
    Icon("Aspas", box, "Obstacle_SunBlades", 124);
    Icon("Sun", box, "Obstacle_Sun", 100);
    box->SetActive(false);
    auto* jail = Icon("Jail", copy, "Obstacle_Jail", 132, false)->gameObject();
    Icon("Pineapple", jail, "Obstacle_Pineapple", 84, false);
    // Gives KeyLeft, KeyRight, KeyTop and KeyBot, four separate keys where the tile template has a
    // single one.
    for (const char* k : {"Left", "Right", "Top", "Bot"})
        Icon(std::string("Key") + k, jail, "Obstacle_JailKey", 84, false);
    auto* charging = Node("SausageCharging", copy, {0.5f, 0.5f}, {0, 0}, {136, 136});
    Icon("Base", charging, "Obstacle_Sausage", 124);
    Icon("SCharge", charging, "Obstacle_SausageCharge1", 124);
    Lbl(Node("SchargeT", charging, {0.5f, 0}, {0, 18}, {120, 36}), "+1", 26, kGold);
    // The five pictures are active, but their holder is switched off below, so they stay undrawn
    // even while the charging group is shown.
    auto* sprites = Node("Sprites", charging, {0.5f, 0.5f}, {0, 0}, {1, 1});
    for (int i = 1; i <= 5; ++i)
        Icon(std::to_string(i), sprites, "Obstacle_SausageCharge" + std::to_string(i), 124);
    sprites->SetActive(false);
    charging->SetActive(false);
    copy->SetActive(false);
    return copy;
}

// Both sides use the same sprite and animation and differ only in tint, which comes from the
// controller's side colours, as it does for the time bars.
GameObject* BuildParticle(const std::string& name, GameObject* parent, engine::Color tint) {
    auto* p = Node(name, parent, {0, 0}, {0, 0}, {56, 56});
    Img(p, "Particle", false, tint);
    Anim(p, "PointsParticle");
    p->AddComponent<MatchAnimatorEvents>();
    p->SetActive(false);
    return p;
}

// One player's panel: avatar, photo, name, points, booster bar, action marks and time bar.
void BuildPlayerPanel(InGameUIController* ui, GameObject* hud, int side) {
    auto& info = ui->informationData;
    auto& boosters = ui->boostersData;
    // Measured from the middle of the 1080 wide column: the left panel's centre is at 540 - 330 =
    // 210, so with a width of 380 it spans 20 to 400, and the right one spans 680 to 1060.
    const float x = side == 0 ? -330.f : 330.f;
    auto* panel = Node(side == 0 ? "PlayerLeft" : "PlayerRight", hud, {0.5f, 1}, {x, -190}, {380, 260});
    Img(panel, side == 0 ? "PanelPurple" : "PanelDark", true);
    auto* avatar = Node("Avatar", panel, {0, 1}, {85, -95}, {128, 128});
    auto* dog = Img(avatar, "Avatar_Dog001");
    auto* dogFx = Effect(avatar);
    auto* frame = Node("Frame", avatar, {0.5f, 0.5f}, {0, 0}, {140, 140});
    Img(frame, "Frame", true);
    auto* photo = Node("Photo", panel, {0, 1}, {140, -150}, {56, 56});
    auto* photoImg = Img(photo, "Avatar_Anon");
    auto* name = Lbl(Node("Name", panel, {0, 1}, {265, -70}, {210, 46}), side == 0 ? "You" : "Rival", 34);
    // A long player name shrinks to stay on its line.
    name->settings.resizeTextForBestFit = true;
    // The upper limit equals the label's normal size, so short names look the same as without best
    // fit and long ones shrink down to 18 at the least.
    name->settings.resizeTextMinSize = 18;
    name->settings.resizeTextMaxSize = 34;
    auto* points = Lbl(Node("Points", panel, {0, 1}, {265, -128}, {210, 66}), "0", 56, kGold);
    // Marks of the actions left in the turn.
    for (int i = 0; i < 2; ++i) {
        // The marks are centred at x 185 and 229, which leaves 8 units between them. They are
        // stored from left to right, so index 0 is the left mark on both panels.
        auto* mark = Node("Mark" + std::to_string(i), panel, {0, 1}, {185.f + i * 44.f, -24}, {36, 36});
        Img(mark, "Bone");
        auto* anim = Anim(mark, "Mark");
        (side == 0 ? info.leftTurns : info.rightTurns).push_back(anim);
    }
    // Booster bar: back, fill, the particle target, the booster and its charge.
    auto* back = Node("BarBack", panel, {0.5f, 0}, {-30, 48}, {290, 40});
    Img(back, "Bar_Back", true);
    // The pivot is on the left edge, so a change of width or horizontal scale moves only the right
    // end and the bar fills from left to right.
    auto* fill = Node("BarFill", back, {0, 0.5f}, {0, 0}, {290, 40}, {0, 0.5f});
    Img(fill, side == 0 ? "Bar_Fill" : "Bar_FillGold", true);
    auto* fillFx = Effect(fill);
    // Lies 30 units past the bar's right end. In the panel the bar spans 15 to 305, so this point
    // is at 335, close to the booster's centre at 344 and at the same height.
    Node("Background", back, {1, 0.5f}, {30, 0}, {10, 10});
    auto* charge = Lbl(Node("Charge", back, {0.5f, 0.5f}, {0, 0}, {280, 40}), "0 / 0", 28);
    auto* booster = Node("Booster", panel, {1, 0}, {-36, 48}, {92, 92});
    auto* boosterImg = Img(booster, "Booster_Aspirador");
    boosterImg->preserveAspect = true;
    auto* boosterFx = Effect(booster);
    // Turn-time bar under the panel.
    auto* timeBack = Node("TimeBack", panel, {0.5f, 0}, {0, -22}, {340, 18});
    Img(timeBack, "Bar_Back", true);
    // Pivoted on the left edge like the booster fill, so the bar runs out towards the left.
    auto* timeFill = Node("TimeFill", timeBack, {0, 0.5f}, {0, 0}, {340, 18}, {0, 0.5f});
    Img(timeFill, "White", false, side == 0 ? ui->utilsData.leftColor : ui->utilsData.rightColor);

    // The controller keeps some references in separate left and right fields and others in arrays
    // where index 0 is the left side. A new element has to be stored for both sides in whichever
    // form its field has.
    auto i = static_cast<std::size_t>(side);
    (side == 0 ? info.p1Name : info.p2Name) = name;
    (side == 0 ? info.p1Photo : info.p2Photo) = photoImg;
    (side == 0 ? info.pointsLeft : info.pointsRight) = points;
    (side == 0 ? info.leftDog : info.rightDog) = dog;
    (side == 0 ? info.leftDogShader : info.rightDogShader) = dogFx;
    info.timeFill[i] = engine::RectTransform::Of(timeFill);
    boosters.fillBars[i] = engine::RectTransform::Of(fill);
    boosters.texts[i] = charge;
    boosters.images[i] = boosterImg;
    auto& shaders = side == 0 ? boosters.leftPlayerShaders : boosters.rightPlayerShaders;
    // Slot 0 is the booster's picture and slot 1 the bar's fill, in the same order on both sides.
    shaders[0] = boosterFx;
    shaders[1] = fillFx;
    // Only the left side gets a locked slot and an activation button. The right panel has neither,
    // so its fields for them don't exist.
    if (side == 0) {
        boosters.leftTile = booster;
        // The locked slot the first tutorial matches show in the booster's place.
        auto* locked = Node("LockedBooster", panel, {1, 0}, {-36, 48}, {92, 92});
        Img(locked, "Booster_Locked")->preserveAspect = true;
        Anim(locked, "LockedBooster");
        locked->AddComponent<MatchAnimatorEvents>();
        locked->SetActive(false);
        ui->tutorialBooster = {booster, locked};
        // Overlaps the booster bar at the same height and starts hidden, so the bar is visible
        // until the button is switched on.
        auto* button = Node("BoosterButton", panel, {0.5f, 0}, {0, 48}, {330, 64});
        // The button's picture takes the tap (it answers the mouse and the finger).
        Img(button, "Button_Gold", true)->raycastTarget = true;
        boosters.activateButtonText = Lbl(Node("Text", button, {0.5f, 0.5f}, {0, 0}, {320, 60}), "", 34);
        boosters.activateButtonText->gameObject()->SetActive(false);
        button->SetActive(false);
        boosters.leftButton = button;
        // Has the button's size and is created after its text, so when shown it darkens picture
        // and text alike.
        auto* overlay = Node("Overlay", button, {0.5f, 0.5f}, {0, 0}, {330, 64});
        Img(overlay, "White", false, {0, 0, 0, 0.55f});
        overlay->SetActive(false);
        boosters.leftButtonOverlay = overlay;
    } else {
        // The right panel, and later the round bar, go on the list of parts for a match with two
        // players. The left panel is left off it.
        ui->singlePlayerData.multiPlayerGameObjects.push_back(panel);
    }
}

}  // namespace

// Must run before a duel is attached, since the controller's references are filled here. Each call
// creates a new canvas and controller; nothing is reused from an earlier one.
InGameUIController* BuildMatchView() {
    auto* root = GameObject::Create("GameCanvas");
    engine::Canvas* canvas = widgets::AddScreenCanvas(root, 0);
    // Added before the parts because the builders write into it and also read from it: the time
    // bars and particles take their tints from its utilsData.
    auto* ui = root->AddComponent<InGameUIController>();
    ui->utilsData.canvas = canvas;
    auto& board = ui->boardData;
    auto& info = ui->informationData;
    // Each entry's position equals its value. For c = 0 the plain sprite is "Tile_Rojo" and the
    // four-in-a-row ones are "Tile_Rojo_Horizontal4" and "Tile_Rojo_Vertical4".
    for (int c = 0; c < 6; ++c) {
        InGameUIController::TileDefinition d;
        d.value = c;
        const std::string n = std::string("Tile_") + kColours[c];
        d.sprite = n;
        d.spriteHorizontal4 = n + "_Horizontal4";
        d.spriteVertical4 = n + "_Vertical4";
        d.spriteHorizontal5 = n + "_Horizontal5";
        d.spriteVertical5 = n + "_Vertical5";
        d.spriteL212 = n + "_L212";
        d.spriteT32 = n + "_T32";
        board.tileSprites.push_back(d);
    }
    // Set by position, so the loop above must have added all six entries already; the order is
    // that of kColours, red first and yellow last.
    board.tileSprites[0].color = {0.93f, 0.26f, 0.26f, 1};
    board.tileSprites[1].color = {0.25f, 0.5f, 0.95f, 1};
    board.tileSprites[2].color = {0.3f, 0.8f, 0.35f, 1};
    board.tileSprites[3].color = {1, 0.6f, 0.15f, 1};
    board.tileSprites[4].color = {0.95f, 0.45f, 0.75f, 1};
    board.tileSprites[5].color = {1, 0.88f, 0.2f, 1};

    // The arena, the HUD strip, the column everything sits in.
    info.background = Img(Stretch("Background", root), "Background_Arena");
    // A fixed 1080 by 1920 area in the middle of the canvas. Parts that should cover the entire
    // screen, such as the background and the connection overlay, hang on the root instead.
    auto* column = Node("Column", root, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    auto* strip = Node("DecorationBar", column, {0.5f, 1}, {0, -250}, {1060, 500});
    info.decorationBar = Img(strip, "PanelDark", true, {1, 1, 1, 0.35f});
    BuildPlayerPanel(ui, column, 0);
    BuildPlayerPanel(ui, column, 1);

    // Rounds, whose turn it is, the last seconds.
    auto* roundBar = Node("RoundBar", column, {0.5f, 1}, {0, -395}, {238, 87});
    Img(roundBar, "PanelPurple", true);
    info.roundBackground = engine::RectTransform::Of(roundBar);
    info.roundText = Lbl(Node("RoundText", column, {0.5f, 1}, {0, -338}, {300, 30}), "ROUNDS", 24);
    info.roundText->settings.upperCase = true;
    for (int r = 0; r < 5; ++r) {
        // The five places are at x -88, -44, 0, 44 and 88, centred in the bar. Each holds a dark
        // star with a gold one exactly over it, so hiding a gold star uncovers the dark one.
        const Vector2 pos{-88.f + r * 44.f, 0};
        auto* empty = Node("RoundEmpty" + std::to_string(r), roundBar, {0.5f, 0.5f}, pos, {38, 38});
        Img(empty, "Star", false, {0.25f, 0.25f, 0.3f, 1});
        auto* point = Node("RoundPoint" + std::to_string(r), roundBar, {0.5f, 0.5f}, pos, {38, 38});
        Img(point, "Star", false, kGold);
        info.roundEmpties.push_back(empty);
        info.roundPoints.push_back(point);
    }
    ui->singlePlayerData.multiPlayerGameObjects.push_back(roundBar);
    info.timeTurn = Lbl(Node("TimeTurn", column, {0.5f, 1}, {0, -475}, {700, 56}), "", 42);

    // The board: frame, cells, grid, tiles, effects, darkening, blocker.
    const Vector2 boardPos{0, -150};
    // The board's layers share boardPos and must move together. The inner layers measure 7 x 136 =
    // 952, and the frame's 992 leaves a border of 20 on each side.
    auto* frame = Node("BoardFrame", column, {0.5f, 0.5f}, boardPos, {992, 992});
    Img(frame, "BoardBackground", true);
    auto* cells = Node("Cells", column, {0.5f, 0.5f}, boardPos, {952, 952});
    for (int i = 0; i < 49; ++i) {
        // i counts along the rows, seven to a row. For i = 16 the column is 2 and the row is 2, so
        // the cell's corner is at (272, -272); y is negative because it goes down from the top.
        auto* cell = Node("Cell", cells, {0, 1}, {(i % 7) * 136.f, -(i / 7) * 136.f}, {136, 136}, {0, 1});
        Img(cell, (i / 7 + i) % 2 ? "Cell" : "CellAlt");
    }
    auto* grid = Node("Grid", column, {0.5f, 0.5f}, boardPos, {952, 952});
    board.gridParent = grid;
    board.gridVertical = Node("GridVertical", grid, {0, 0}, {0, 0}, {3, 0});
    // The anchors now span the left edge from bottom to top, so the height of 0 means exactly as
    // tall as the grid, and 3 is the line's thickness.
    engine::RectTransform::Of(board.gridVertical)->anchorMax = {0, 1};
    Img(board.gridVertical, "White", false, {1, 1, 1, 0.12f});
    board.gridHorizontal = Node("GridHorizontal", grid, {0, 0}, {0, 0}, {0, 3});
    // The same for the other direction: the anchors span the bottom edge, so the width of 0 means
    // the grid's full width.
    engine::RectTransform::Of(board.gridHorizontal)->anchorMax = {1, 0};
    Img(board.gridHorizontal, "White", false, {1, 1, 1, 0.12f});
    auto* tiles = Node("Board", column, {0.5f, 0.5f}, boardPos, {952, 952});
    board.boardParent = tiles;
    board.tilePrefab = BuildTileTemplate(tiles);
    // Created after the tile layer, so removal copies play above the tiles that are still on the
    // board.
    auto* effects = Node("BoardAnimations", column, {0.5f, 0.5f}, boardPos, {952, 952});
    board.tileAnimationPrefab = BuildRemovalTemplate("TileAnimation", effects, false, ui);
    board.tileAnimationActionPrefab = BuildRemovalTemplate("TileAnimationAction", effects, true, ui);
    auto* black = Node("BoardBlack", column, {0.5f, 0.5f}, boardPos, {952, 952});
    // Starts both transparent and inactive, so switching it on changes nothing visible until its
    // alpha is raised.
    ui->utilsData.boardBlack = Img(black, "White", false, {0, 0, 0, 0});
    black->SetActive(false);
    // Covers the whole frame with no picture, only an area that catches taps. Unlike the darkening
    // layer it is left active, so the board is blocked from the start until it is switched off.
    auto* blocker = Node("BoardBlocker", column, {0.5f, 0.5f}, boardPos, {992, 992});
    blocker->AddComponent<engine::RaycastTarget>();
    board.boardBlocker = blocker;

    // Helper buttons, the local ones on the left.
    for (int side = 0; side < 2; ++side) {
        // In the column this puts the left pair's centres at x 170 and 320 and the right pair's at
        // 770 and 920.
        const float base = side == 0 ? -370.f : 230.f;
        auto* shuffle = Node("Shuffle" + std::to_string(side), column, {0.5f, 0}, {base, 120}, {128, 128});
        // The helpers' pictures take the tap; SetHelpersEnabled switches that off while aiming.
        Img(shuffle, "Helper_Shuffle")->raycastTarget = true;
        // Side 1 has the lower saturation, so its helpers look paler than the local player's.
        Effect(shuffle)->saturation = side == 0 ? 100.f : 40.f;
        auto* tennis = Node("TennisBall" + std::to_string(side), column, {0.5f, 0}, {base + 150, 120}, {128, 128});
        Img(tennis, "Helper_TennisBall")->raycastTarget = true;
        Effect(tennis)->saturation = side == 0 ? 100.f : 40.f;
        ui->helpersData.shuffleButtons[static_cast<std::size_t>(side)] = shuffle;
        ui->helpersData.tennisBallButtons[static_cast<std::size_t>(side)] = tennis;
    }

    // Notices over the board.
    auto* notices = Node("Notices", column, {0.5f, 0.5f}, boardPos, {952, 952});
    // The last seconds of the local turn, in the HUD under the local player's turn-time bar,
    // clear of the board.
    auto* warning = Node("TimeEnding", column, {0.5f, 1}, {-330, -420}, {200, 120});
    // From the column's top the node spans 360 to 480. The left time bar ends at 351 and the
    // board's frame begins at 614, so it touches neither.
    info.timeEndingText = Lbl(warning, "5", 110, {1, 0.3f, 0.25f, 1});
    warning->SetActive(false);
    info.timeEnding = warning;
    auto* picker = Node("TilePicker", notices, {0.5f, 1}, {0, 40}, {700, 60});
    info.pickTileTexts[0] = Lbl(picker, "", 40, kGold);
    picker->SetActive(false);
    info.tilePicker = picker;
    // Hangs on the canvas root and is anchored to its bottom left corner, so its position counts
    // from the screen's corner, not from the board as for the other notices.
    auto* extra = Node("ExtraTurn", ui->gameObject(), {0, 0}, {0, 0}, {360, 70});
    info.extraTurnText = Lbl(extra, "", 44, kGold);
    Anim(extra, "Notice");
    extra->SetActive(false);
    info.extraTurn = extra;
    ui->notYourTurnParent = notices;
    auto* nyt = Node("NotYourTurn", notices, {0.5f, 0.5f}, {0, 0}, {800, 90});
    Lbl(nyt, "", 54, {1, 0.4f, 0.35f, 1});
    Anim(nyt, "Notice");
    // The extra-turn notice has no such component. Here it lets the animation call the event
    // hooks, among them the one that destroys a copy.
    nyt->AddComponent<MatchAnimatorEvents>();
    nyt->SetActive(false);
    ui->notYourTurnPrefab = nyt;
    auto* shuffleBanner = Node("ShuffleBanner", notices, {0.5f, 0.5f}, {0, 0}, {800, 220});
    Img(shuffleBanner, "Panel", true, {1, 1, 1, 0.92f});
    // This text and the shuffle text below fill the same rectangle, so only one of them should
    // hold words at a time.
    board.noMovesText = Lbl(Node("NoMoves", shuffleBanner, {0.5f, 0.5f}, {0, 0}, {760, 100}), "", 64);
    board.shuffleTimeText = Lbl(Node("ShuffleTime", shuffleBanner, {0.5f, 0.5f}, {0, 0}, {760, 100}), "", 72, kGold);
    ui->helpersData.shuffleAnimator = Anim(shuffleBanner, "ShuffleBanner");
    shuffleBanner->SetActive(false);

    // Praise.
    auto* combo = Node("ComboMessages", notices, {0.5f, 0.5f}, {0, 0}, {900, 200});
    auto* messages = combo->AddComponent<ComboMessages>();
    // Each word serves as node name, as message name and, with an exclamation mark, as the text
    // shown, so changing one here changes all three.
    for (const char* n : {"Yeah", "Wow", "Fresh", "Super", "Excelent", "Boom", "OMG"}) {
        auto* m = Node(n, combo, {0.5f, 0.5f}, {0, 0}, {900, 200});
        auto* l = Lbl(m, std::string(n) + "!", 120, kGold);
        l->UseStyle("gold");
        auto* anim = m->AddComponent<engine::SimpleAnimation>();
        anim->AddClip(engine::AnimationClip::Load("ComboMessage"));
        m->SetActive(false);
        messages->messages.push_back({n, anim, 0});
    }
    ui->comboMessages = messages;

    // The turn banner.
    auto* banner = Node("BoardInfo", column, {0.5f, 0.5f}, boardPos, {900, 330});
    Img(banner, "Panel", true, {1, 1, 1, 0.96f});
    auto* top = Lbl(Node("Top", banner, {0.5f, 1}, {0, -95}, {860, 120}), "", 60, {0.36f, 0.24f, 0.77f, 1});
    auto* bottom = Lbl(Node("Bottom", banner, {0.5f, 0}, {0, 95}, {860, 130}), "", 60);
    Anim(banner, "BoardInfo");
    auto* events = banner->AddComponent<MatchAnimatorEvents>();
    // Hidden by zero width and height while the object stays active, so its animator is not
    // switched off as it would be on an inactive panel.
    engine::RectTransform::Of(banner)->localScale = {0, 0, 1};
    ui->gameInfoData.boardInfo = banner;
    ui->gameInfoData.boardInfoTopText = top;
    ui->gameInfoData.boardInfoBotText = bottom;
    ui->gameInfoData.boardInfoEvents = events;
    // Awake looks for an animator only when this is empty and would find the same one, so the
    // result doesn't depend on which runs first.
    events->animatorA = banner->GetComponent<engine::Animator>();

    // Points particles fly above everything.
    auto* particles = Stretch("PointsParticles", root);
    info.pointsCicleParent = particles;
    info.pointsCicleLeftPrefab = BuildParticle("PointsLeft", particles, ui->utilsData.leftColor);
    info.pointsCicleRightPrefab = BuildParticle("PointsRight", particles, ui->utilsData.rightColor);

    // The match's end.
    auto* result = Node("ResultPanel", column, {0.5f, 0.5f}, boardPos, {820, 520});
    Img(result, "Panel", true);
    ui->gameInfoData.resultTitle = Lbl(Node("Title", result, {0.5f, 1}, {0, -130}, {780, 130}), "", 96, kGold);
    ui->gameInfoData.resultTitle->UseStyle("gold");
    ui->gameInfoData.resultPoints = Lbl(Node("Points", result, {0.5f, 0}, {0, 150}, {780, 110}), "", 80);
    Anim(result, "ResultPanel");
    result->SetActive(false);
    ui->gameInfoData.resultPanel = result;
    BuildBoosterControls(*ui);
    BuildSinglePlayerViews(*ui, column);
    BuildEndPanels(*ui);

    // The connection-lost overlay, above everything: the board stands still under it.
    auto* issuesHost = Stretch("ConnectionIssuesHost", root);
    // The component sits on the host, which stays active, and not on the overlay, so it isn't
    // switched off along with the overlay it controls.
    auto* issues = issuesHost->AddComponent<ConnectionIssues>();
    auto* overlay = Stretch("ConnectionIssues", issuesHost);
    // The dark layer fills the screen and takes the taps itself, so nothing beneath it can be
    // pressed while it is shown.
    Img(overlay, "", false, {0, 0, 0, 0.6f})->raycastTarget = true;
    overlay->AddComponent<engine::CanvasGroup>();
    auto* panel = Node("Panel", overlay, {0.5f, 0.5f}, boardPos, {960, 470});
    Img(panel, "Panel", true, {1, 1, 1, 0.97f});
    issues->connectionIssuesInfoTop =
        Lbl(Node("InfoTop", panel, {0.5f, 1}, {0, -150}, {900, 220}), "", 60, {0.36f, 0.24f, 0.77f, 1});
    issues->connectionIssuesInfoBot = Lbl(Node("InfoBot", panel, {0.5f, 0}, {0, 105}, {900, 110}), "", 58, kGold);
    issues->animator = Anim(overlay, "ConnectionIssues");
    overlay->SetActive(false);
    issues->connectionIssues = overlay;
    ui->connectionIssues = issues;
    return ui;
}
