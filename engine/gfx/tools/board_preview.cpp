// Draws a sample match screen (board, HUD, a panel) headless: board_preview OUT.png
#include <cstdio>
#include <string>

#include "engine/Engine.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/UISystem.h"

using namespace engine;

namespace {
// Both anchors go on the same point, so size is the rect's own width and height and pos is an
// offset from that point of the parent. An anchor with y 1 is the parent's top edge, which is why
// things hung from the top have a negative y offset.
GameObject* Child(const char* name, GameObject* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* go = GameObject::Create(name, parent);
    auto* rt = RectTransform::Of(go);
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return go;
}
// Child makes the rect and this adds a bold, centred Label to it, with the font settings filled in
// before SetText. px is the font size; the colour is white unless one is passed.
Label* Text(GameObject* parent, const char* name, Vector2 anchor, Vector2 pos, Vector2 size,
            const std::string& t, int px, Color c = {1, 1, 1, 1}) {
    auto* l = Child(name, parent, anchor, pos, size)->AddComponent<Label>();
    l->settings.fontSize = px;
    l->settings.fontStyle = FontBold;
    l->settings.alignment = TextAnchor::MiddleCenter;
    l->color = c;
    l->SetText(t);
    return l;
}
}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for a missing argument, 1 when the PNG cannot be saved, 0 on success.
    if (argc < 2) {
        std::fprintf(stderr, "usage: board_preview OUT.png\n");
        return 2;
    }
    UIScreen::Set(1080, 1920, 420);
    Engine engine;
    // The target has the same 1080 x 1920 size as the UIScreen set above, so the layout fills the
    // picture exactly.
    RenderTarget target(1080, 1920);
    UISystem::Get().Install(engine);
    UISystem::Get().SetRenderer(&target.renderer());
    auto* root = GameObject::Create("Canvas");
    root->AddComponent<Canvas>();
    auto* bg = Child("Background", root, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    bg->AddComponent<Image>()->SetSprite("Background_Arena");
    // HUD: two players with points and a booster bar each.
    const char* avatars[2] = {"Avatar_Dog001", "Avatar_Dog002"};
    // Side 0 is the left player and side 1 the right. The panels are offset by -330 and 330 from
    // the top centre, so they are 660 apart and, at 380 wide, leave a gap of 280 between them.
    for (int side = 0; side < 2; ++side) {
        float x = side == 0 ? -330 : 330;
        auto* panel = Child("PlayerPanel", root, {0.5f, 1}, {x, -190}, {380, 260});
        auto* pi = panel->AddComponent<Image>();
        pi->SetSprite(side == 0 ? "PanelPurple" : "PanelDark");
        pi->type = ImageType::Sliced;
        auto* av = Child("Avatar", panel, {0, 1}, {85, -85}, {128, 128});
        av->AddComponent<Image>()->SetSprite(avatars[side]);
        auto* fr = Child("Frame", av, {0.5f, 0.5f}, {0, 0}, {140, 140});
        auto* fi = fr->AddComponent<Image>();
        fi->SetSprite("Frame");
        fi->type = ImageType::Sliced;
        Text(panel, "Name", {0, 1}, {260, -55}, {220, 50}, side == 0 ? "You" : "Rival", 36);
        Text(panel, "Points", {0, 1}, {260, -115}, {220, 70}, side == 0 ? "1250" : "980", 56,
             {1.0f, 0.83f, 0.24f, 1});
        auto* back = Child("BarBack", panel, {0.5f, 0}, {0, 50}, {330, 40});
        auto* bb = back->AddComponent<Image>();
        bb->SetSprite("Bar_Back");
        bb->type = ImageType::Sliced;
        // The width stands for the bar's progress: 230 of the back's 330 is about 70 percent, 120
        // about 36 percent.
        auto* fill = Child("BarFill", back, {0, 0.5f}, {0, 0}, {side == 0 ? 230.0f : 120.0f, 40});
        // Anchor and pivot are both on the left edge, so the fill starts at the left end of the
        // back and a larger width extends it to the right only.
        RectTransform::Of(fill)->pivot = {0, 0.5f};
        auto* fl = fill->AddComponent<Image>();
        fl->SetSprite(side == 0 ? "Bar_Fill" : "Bar_FillGold");
        fl->type = ImageType::Sliced;
        auto* boost = Child("Booster", panel, {1, 0}, {-10, 50}, {96, 96});
        boost->AddComponent<Image>()->SetSprite(side == 0 ? "Booster_KingDog" : "Booster_Ovni");
    }
    auto* round = Text(root, "Round", {0.5f, 1}, {0, -380}, {700, 90}, "ROUND 3/5", 64);
    round->UseStyle("gold");
    Text(root, "Timer", {0.5f, 1}, {0, -450}, {400, 60}, "0:17", 44);
    auto* frame = Child("BoardFrame", root, {0.5f, 0.5f}, {0, -150}, {992, 992});
    auto* fi = frame->AddComponent<Image>();
    fi->SetSprite("BoardBackground");
    fi->type = ImageType::Sliced;
    // Same anchor and offset as the frame but 40 smaller each way, which leaves a border of 20 on
    // every side.
    auto* board = Child("Board", root, {0.5f, 0.5f}, {0, -150}, {952, 952});
    auto* grid = board->AddComponent<GridLayoutGroup>();
    // Seven columns of 136 make 952, the board's exact width, and the 49 cells below make seven
    // rows. Change the board size, cell size and column count together.
    grid->cellSize = {136, 136};
    grid->constraint = GridLayoutGroup::FixedColumnCount;
    grid->constraintCount = 7;
    const char* colours[6] = {"Rojo", "Azul", "Verde", "Naranja", "Rosa", "Amarillo"};
    const char* specials[3] = {"_Horizontal4", "_L212", "_T32"};
    for (int i = 0; i < 49; ++i) {
        auto* cell = GameObject::Create("Cell", board);
        // The cell gets a rect but no anchors, position or size here, because the grid on the
        // board arranges it by cellSize.
        RectTransform::Of(cell);
        cell->AddComponent<Image>()->SetSprite((i / 7 + i) % 2 ? "Cell" : "CellAlt");
        auto* icon = Child("Icon", cell, {0.5f, 0.5f}, {0, 0}, {124, 124});
        // A fixed formula rather than random numbers, so each run draws the same board. For i = 10
        // it gives 70 + 3 + 2 = 75, and 75 % 6 = 3 picks "Naranja".
        std::string name = std::string("Tile_") + colours[(i * 7 + i / 7 * 3 + i / 5) % 6];
        // True for i = 5, 18, 31 and 44; i / 13 is then 0 to 3, so the suffixes run through the
        // list once and the fourth uses the first again.
        if (i % 13 == 5) name += specials[(i / 13) % 3];
        icon->AddComponent<Image>()->SetSprite(name);
        // Row 3, column 3: the middle cell of the board.
        if (i == 24)
            Child("Ice", cell, {0.5f, 0.5f}, {0, 0}, {130, 130})
                ->AddComponent<Image>()
                ->SetSprite("Obstacle_Ice");
        // Row 5, column 5, counted from 0.
        if (i == 40)
            Child("Jail", cell, {0.5f, 0.5f}, {0, 0}, {130, 130})
                ->AddComponent<Image>()
                ->SetSprite("Obstacle_Jail");
    }
    auto* helpers = Child("Helpers", root, {0.5f, 0}, {0, 110}, {600, 150});
    auto* h = helpers->AddComponent<HorizontalLayoutGroup>();
    h->spacing = 40;
    // Without forced expansion the two 140 wide buttons and the 40 gap stay together as a block of
    // 320 in the middle of the 600 wide row.
    h->childForceExpandWidth = false;
    h->childAlignment = TextAnchor::MiddleCenter;
    for (const char* s : {"Helper_Shuffle", "Helper_TennisBall"}) {
        auto* b = Child("Helper", helpers, {0.5f, 0.5f}, {0, 0}, {140, 140});
        b->AddComponent<Image>()->SetSprite(s);
    }
    // A full frame is run before RenderNow draws into the target, whose pixels SavePng then
    // writes.
    engine.RunFrame();
    engine.RenderNow();
    bool ok = target.SavePng(argv[1]);
    // UISystem is a singleton that outlives main's locals, so it is detached from the engine and
    // from the target's renderer before both are destroyed on return.
    UISystem::Get().Uninstall();
    UISystem::Get().SetRenderer(nullptr);
    return ok ? 0 : 1;
}
