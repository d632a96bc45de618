// The scene "LevelsMenu" (see LevelsMenuScene.h for the world layout).
#include "menus/levelsmap/LevelsMenuScene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Scene.h"
#include "engine/gfx/Layout.h"
#include "framework/tables/DBReader.h"
#include "engine/Resources.h"
#include "menus/MenuArt.h"
#include "menus/levelsmap/camera/LevelsMenuScrollManager.h"
#include "menus/levelsmap/camera/MapLine.h"
#include "menus/levelsmap/LevelPopUp.h"
#include "menus/levelsmap/LevelsMenuManager.h"
#include "menus/levelsmap/MapSettings.h"
#include "menus/levelsmap/QuestGate.h"
#include "menus/levelsmap/TileButtons.h"
#include "ui/localization/Localization.h"
#include "ui/placement/RectPlacement.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;
using engine::Vector2;

namespace levelsmap {

// ============================================================================================
// The map's camera: LevelsMenuScrollManager on the main camera's object, the pages in both
// orientations (the same pages, stretched to the screen's shape), the page buttons, the swipe
// detector for fixed pages and each page's path line with its travelling marks.
// ============================================================================================
namespace {
// On a camera-drawn page a path line's rect is 10 world units high, scaled up to fill its page;
// its samples, authored from the page's centre, are scaled into that rect.
void FitLineToPage(engine::RectTransform* line, engine::RectTransform* page) {
    // k is the number of canvas units per world unit. Dividing the size by k and scaling by k
    // cancel out, so the line covers its page exactly: if k were 100, a page 600 wide would give a
    // rect 6 wide, drawn 600 wide. Thickness and mark spacing are therefore small numbers, in the
    // rect's own units.
    const float k = PAGE_CANVAS_HEIGHT / PAGE_WORLD_HEIGHT;
    line->anchorMin = line->anchorMax = line->pivot = {0.5f, 0.5f};
    line->anchoredPosition = {0, 0};
    line->sizeDelta = {page->sizeDelta.x / k, page->sizeDelta.y / k};
    line->localScale = {k, k, 1};
}

// Hands the manager's start events 1, 4 and 5 to the camera on its object once the scene's
// objects are awake (the manager is found only then).
class MapCameraStarter : public engine::ComponentT<MapCameraStarter> {
  public:
    void Awake() override {
        LevelsMenuManager_Template* m = LevelsMenuManager_Template::i();
        engine::Weak<LevelsMenuScrollManager> self(GetComponent<LevelsMenuScrollManager>());
        // Without a manager or a scroll manager nothing is subscribed and the camera is not
        // started by these events.
        if (!m || !self) return;
        // The manager fires its start events once, from Start, so these listeners have to be in
        // place by the end of Awake. Each holds the camera weakly and passes this component as the
        // owner.
        m->OnStartLevelsMenu_1_Orientation.Add(
            [self] {
                if (self) self->LevelsMenu_1_Orientation_Listener();
            },
            this);
        m->OnStartLevelsMenu_4_ScrollManagerShouldStartNow.Add(
            [self] {
                if (self) self->LevelsMenu_4_ScrollManagerStart();
            },
            this);
        m->OnStartLevelsMenu_5_InitialPage.Add(
            [self] {
                if (self) self->CambiaDePaginaINICIAL();
            },
            this);
    }
};
}  // namespace

// Expects the camera, the pages and the page buttons in parts to be built already: it stores their
// references and attaches its components to the objects they name.
void AttachMapCamera(MapSceneParts& parts) {
    engine::RectTransform::Of(parts.cameraObject)->anchoredPosition = {0, 0};
    parts.camera->orthographicSize = PAGE_WORLD_HEIGHT / 2;
    auto* scroll = parts.cameraObject->AddComponent<LevelsMenuScrollManager>();
    if (auto camera = engine::Resources::LoadJson("LevelsMenuCamera")) scroll->ApplySettings(*camera);
    // Set after the settings file is applied, so the map's own choice between fixed pages and free
    // scrolling is the one that holds.
    scroll->Mode = parts.fixedPages ? ScrollManagerScrollModeEnum::Fixed : ScrollManagerScrollModeEnum::FreeScrollBETA;
    if (parts.fixedPages) parts.cameraObject->AddComponent<TouchManager>();

    // The lines follow their pages' width before they redraw (both after a stretch).
    std::vector<std::pair<engine::Weak<engine::RectTransform>, engine::Weak<engine::RectTransform>>> lines;
    // The lines are fitted once here, for the page size at building time, and again after each
    // stretch. The listener keeps weak pairs, so a page or line that has been destroyed is
    // skipped.
    for (TileCanvas* page : parts.pages) {
        GameObject* line = page->gameObject()->Find("Line");
        if (!line) continue;
        FitLineToPage(engine::RectTransform::Of(line), engine::RectTransform::Of(page->gameObject()));
        lines.emplace_back(engine::RectTransform::Of(line), engine::RectTransform::Of(page->gameObject()));
    }
    scroll->OnStretchFinished.Add(
        [lines] {
            for (auto& [line, page] : lines)
                if (line && page) FitLineToPage(line.Get(), page.Get());
        },
        scroll);
    for (TileCanvas* page : parts.pages) {
        GameObject* line = page->gameObject()->Find("Line");
        if (!line) continue;
        // The line is switched off while its components are added, so that they have their
        // thickness, spacing and authoring resolution before the object is active again. The
        // earlier state is put back afterwards, not forced on.
        const bool wasActive = line->ActiveSelf();
        line->SetActive(false);
        auto* graphic = line->AddComponent<UILineRenderer>();
        graphic->color = {1, 0.96f, 0.82f, 0.95f};
        graphic->lineThickness = 0.11f;
        graphic->LineList = true;
        graphic->UseSpacedMarks = true;
        graphic->MarkSpacing = 0.3f;
        line->AddComponent<MapLine>()->OriginalResolution = LINE_AUTHORING_RESOLUTION;
        auto* marks = line->AddComponent<MapLineAnimated>();
        marks->speed = 0.25f;
        marks->Animate = true;
        line->SetActive(wasActive);
    }

    for (TileCanvas* page : parts.pages) {
        // MapPage reaches its page through functions, and these hold it weakly: a destroyed page
        // has no tile and ignores being moved to the front or back.
        MapPage p = MapPage::Of(page->gameObject());
        engine::Weak<TileCanvas> ref(page);
        p.HasThisTile = [ref](int t) { return ref && ref->HasThisTile(t); };
        p.UpFrontThisCanvas = [ref] {
            if (ref) ref->UpFrontThisCanvas();
        };
        p.PutBackThisCanvas = [ref] {
            if (ref) ref->PutBackThisCanvas();
        };
        p.MoneyPositionRT = page->MoneyPositionRT;
        scroll->TileCanvases_Portrait.push_back(p);
    }
    // Copied after the loop above has finished, so that both orientations list the same pages. A
    // page added to one list later would not appear in the other.
    scroll->TileCanvases_Landscape = scroll->TileCanvases_Portrait;
    scroll->PreviousPageButton_Portrait = scroll->PreviousPageButton_Landscape = parts.previousPage;
    scroll->NextPageButton_Portrait = scroll->NextPageButton_Landscape = parts.nextPage;
    engine::Weak<LevelsMenuScrollManager> self(scroll);
    if (parts.previousPage)
        parts.previousPage->OnClick.Add([self] {
            if (self) self->GoToPreviousPage();
        });
    if (parts.nextPage)
        parts.nextPage->OnClick.Add([self] {
            if (self) self->GoToNextPage();
        });
    // The hooks look the manager and the pop-up up at each call instead of keeping them. With no
    // manager the last unlocked tile reads 0, and with no pop-up the answer is that none is open.
    scroll->hooks.lastTileUnlocked = [] {
        LevelsMenuManager_Template* m = LevelsMenuManager_Template::i();
        return m ? m->LastTileUnlocked() : 0;
    };
    scroll->hooks.levelPopUpOpen = [] {
        PopUpPanel_MenuLevel_Template* p = PopUpPanel_MenuLevel_Template::i();
        return p && p->isActive();
    };

    // Added after the scroll manager, which its Awake looks for on this same object.
    parts.cameraObject->AddComponent<MapCameraStarter>();
}
// ============================================================================================

namespace {

using menu_art::Img;
using menu_art::Lbl;
using widgets::Node;
using widgets::Stretch;

// Where the tiles of a page stand: fractions of the page's width and height, along a winding
// path from the top of the page (the map reads downwards, page after page). Slot s of a page
// takes the s-th entry; the path enters at the middle of the top edge and leaves at the middle
// of the bottom edge, so the paths of consecutive pages meet.
constexpr Vector2 kSlots[] = {{0.30f, 0.80f}, {0.70f, 0.64f}, {0.32f, 0.48f}, {0.68f, 0.32f}, {0.40f, 0.15f}};
constexpr Vector2 kPathStart{0.5f, 1.0f}, kPathEnd{0.5f, 0.0f};
// A full page uses these four slots plus one for its gate, which is the whole of kSlots; a larger
// number needs more slots there. The last page takes the remaining tiles, so they have to fit the
// same list.
constexpr int kTilesPerPage = 4;  // tile numbers per page (a gate takes the page's last slot)

// The path's samples: a Catmull-Rom curve through the control positions, `resolution` samples
// per segment, in the line rect's local space (origin at its centre) as authored at
// LINE_AUTHORING_RESOLUTION.
std::vector<Vector2> SamplePath(const std::vector<engine::Vector3>& c, int resolution) {
    std::vector<Vector2> out;
    // A curve needs two ends; with fewer control positions the path is empty.
    if (c.size() < 2) return out;
    const auto at = [&](int i) {
        // The first and last segments have no outer neighbour, so the end position stands in for
        // it: for i = 0, p0 equals p1.
        i = std::clamp(i, 0, static_cast<int>(c.size()) - 1);
        return Vector2{c[i].x, c[i].y};
    };
    for (int i = 0; i + 1 < static_cast<int>(c.size()); ++i) {
        const Vector2 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        for (int k = 0; k < resolution; ++k) {
            const float t = static_cast<float>(k) / resolution, t2 = t * t, t3 = t2 * t;
            const auto f = [&](float a, float b, float cc, float d) {
                // At t = 0 this gives b and at t = 1 it gives cc, so the curve passes through the
                // control positions and neighbouring segments join. With a = b = 0 and cc = d = 1,
                // t = 0.5 gives 0.5 * (0.5 + 0.75 - 0.25) = 0.5.
                return 0.5f * (2 * b + (cc - a) * t + (2 * a - 5 * b + 4 * cc - d) * t2 + (3 * b - a - 3 * cc + d) * t3);
            };
            out.push_back({f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    // t stays below 1 in the loop, so that a joint is not sampled twice, and the final position
    // has to be added here. Seven positions at a resolution of 10 give 6 * 10 + 1 = 61 samples.
    out.push_back(at(static_cast<int>(c.size()) - 1));
    return out;
}

engine::SpritePtr Sprite(const std::string& name) { return engine::SpriteLibrary::Get().Load(name); }

// The smallest size is half the normal one by integer division, so 60 may shrink to 30 and 44 to
// 22.
LocalizationText* Caption(GameObject* go, const std::string& key, int size, engine::Color color = menu_art::kWhite) {
    return widgets::AddLocalizedLabel(go, key, Localization::TranslateNoError(key),
                                      {.size = size, .outline = 3, .minSize = size / 2}, color);
}

// The slot is passed as the anchor, with no offset, so a tile keeps its relative place on the page
// when the page is stretched to another width.
GameObject* Place(const std::string& name, GameObject* page, Vector2 slot, Vector2 size) {
    return Node(name, page, slot, {0, 0}, size);
}

// Builds one tile and hands the slate the objects it drives. The picture starts as the locked one;
// the slate holds the other pictures it may need.
TileButtonSlate* MakeTile(GameObject* panel, int number, Vector2 slot) {
    GameObject* go = Place("Tile_" + std::to_string(number), panel, slot, {324, 324});
    engine::Image* img = Img(go, "Map_Tile_Locked");
    img->raycastTarget = true;
    img->preserveAspect = true;
    auto* button = go->AddComponent<TButton>();
    auto* pulse = go->AddComponent<engine::Animator>();
    pulse->runtimeAnimatorController = engine::AnimatorController::Load("MapTile");
    auto* tile = go->AddComponent<TileButtonSlate>();
    tile->TileNumber = number;
    // A number missing from the level table gives a tile with an empty level list.
    tile->ListOfLevels = DBReader_Template::GetLevelsAtTile(number).value_or(std::vector<int>{});
    tile->TileImage = img;
    tile->myButton = button;
    tile->TmpltAnimator = pulse;
    tile->TileLockedImg = Sprite("Map_Tile_Locked");
    tile->TileBeatedImg = Sprite("Map_Tile_Beated");
    // Entry n of the list is the picture numbered n, from 0 to 4, so the order of loading matters.
    for (int n = 0; n <= 4; ++n) tile->TileUnlockedImgs.push_back(Sprite("Map_Tile_Open_" + std::to_string(n)));
    GameObject* caption = Node("Number", go, {0.5f, 0.5f}, {0, 9}, {259, 151});
    tile->LevelText = Lbl(caption, std::to_string(number), 117);
    // The button's listener refers back to a slate on the same object; a weak reference keeps it
    // from using a slate that has been destroyed.
    engine::Weak<TileButtonSlate> self(tile);
    button->OnClick.Add([self] {
        if (TileButtonSlate* t = self.Get()) t->Clicked();
    });
    return tile;
}

// The number is that of the tile the gate follows, so QuestGate_4 and Tile_4 share the number 4.
// Unlike a tile, a gate gets no button here.
MenuLevelQuestSlate* MakeGate(GameObject* panel, int number, Vector2 slot) {
    GameObject* go = Place("QuestGate_" + std::to_string(number), panel, slot, {367, 367});
    engine::Image* img = Img(go, "Map_Gate_Hidden");
    img->preserveAspect = true;
    auto* gate = go->AddComponent<MenuLevelQuestSlate>();
    gate->TileNumber = number;
    gate->TileImage = img;
    gate->TileCompletedImg = Sprite("Map_Gate_Completed");
    gate->TileUncompletedImg = Sprite("Map_Gate_Uncompleted");
    gate->TileHiddenImg = Sprite("Map_Gate_Hidden");
    GameObject* pill = Node("TextBack", go, {0.5f, 0}, {0, -48}, {410, 138});
    // The rounded ends at 2.16 canvas pixels per sprite pixel, in step with the pill's size.
    Img(pill, "Quest_Progress", engine::Color{1, 1, 1, 0.9f}, true)->pixelsPerUnitMultiplier = 1000 / PAGE_CANVAS_HEIGHT;
    gate->LevelText = Lbl(Stretch("Text", pill), "", 52, menu_art::kWhite, true);
    return gate;
}

// Page k: its canvas, background and tiles. Pages after the first start switched off (the
// camera switches them on at start event 1).
TileCanvas* MakePage(int k, engine::Camera* camera, int firstTile, int lastTile) {
    GameObject* root = GameObject::Create("Page_" + std::to_string(k + 1));
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->renderMode = engine::Canvas::RenderMode::WorldSpace;
    canvas->worldCamera = camera;
    canvas->sortingOrder = 6;
    auto* rt = engine::RectTransform::Of(root);
    const Vector2 screen = engine::UIScreen::Size();
    // Width over height, so a 1080 by 1920 screen gives 0.5625, the same shape as the fallback for
    // a screen without a height.
    const float aspect = screen.y > 0 ? screen.x / screen.y : 9.0f / 16.0f;
    rt->sizeDelta = {std::floor(aspect * PAGE_CANVAS_HEIGHT), PAGE_CANVAS_HEIGHT};
    rt->localScale = {PAGE_CANVAS_SCALE, PAGE_CANVAS_SCALE, PAGE_CANVAS_SCALE};
    // Pages are stacked downwards one page height apart: page 0 lies at the origin and page 2 two
    // heights below it. The camera shows exactly one page height.
    rt->anchoredPosition = {0, -k * PAGE_WORLD_HEIGHT};

    GameObject* bg = Stretch("Image", root);
    // The background has its own canvas with a lower order, 4 against the page's 6, so it is drawn
    // behind the path and the tiles although it belongs to the same page.
    auto* bgCanvas = bg->AddComponent<engine::Canvas>();
    bgCanvas->overrideSorting = true;
    bgCanvas->sortingOrder = 4;
    // Three pictures repeat: k = 0, 1, 2, 3 gives Map_Page_1, 2, 3 and 1 again.
    Img(bg, "Map_Page_" + std::to_string(k % 3 + 1));

    GameObject* line = Stretch("Line", root);
    auto* spline = line->AddComponent<CatmullRomSpline>();
    // Counts the slots the path passes through, including the gate's. Tiles 5 to 8 give 4 + 1 = 5,
    // while a last page with tiles 9 and 10 gives 2. The gate condition is repeated below and both
    // must change together, or the path would miss the gate or lead to an empty slot.
    const int used = lastTile - firstTile + 1 + ((lastTile == firstTile + kTilesPerPage - 1 || k == 0) ? 1 : 0);
    const auto authored = [](Vector2 f) {
        // Turns page fractions into positions measured from the centre: slot (0.30, 0.80) becomes
        // -0.20 of the authoring width and 0.30 of its height.
        return engine::Vector3{(f.x - 0.5f) * LINE_AUTHORING_RESOLUTION.x, (f.y - 0.5f) * LINE_AUTHORING_RESOLUTION.y, 0};
    };
    spline->positions.push_back(authored(kPathStart));
    // On a page beyond the last tile, used is 0 or less, so no slot is added and the path runs
    // straight from top to bottom.
    for (int s = 0; s < used; ++s) spline->positions.push_back(authored(kSlots[s]));
    spline->positions.push_back(authored(kPathEnd));
    spline->points = SamplePath(spline->positions, spline->resolution);
    // The length is measured along the samples, so they have to be computed first.
    spline->myDistance = CatmullRomSpline::GetDistance(spline->points);

    GameObject* tiles = Stretch("Tiles", root);
    auto* panel = tiles->AddComponent<TileButtonsPanel>();
    auto* helper = tiles->AddComponent<TileButtonsPanel_EditorHelper>();
    helper->StartNumber = firstTile;
    helper->NumberOfTiles = kTilesPerPage;
    helper->panel = panel;
    int slot = 0;
    for (int t = firstTile; t <= lastTile; ++t) panel->TileList.push_back(MakeTile(tiles, t, kSlots[slot++]));
    if (lastTile == firstTile + kTilesPerPage - 1 || k == 0) {
        // A gate after the page's last tile.
        helper->QuestOnThisPage.push_back(lastTile);
        // After the tile loop slot is one past the last tile's, so the gate takes the next place
        // on the path. The first page gets its gate even when it has fewer than four tiles.
        panel->TileList.push_back(MakeGate(tiles, lastTile, kSlots[slot]));
    }

    auto* page = root->AddComponent<TileCanvas>();
    GameObject* money = Node("MoneyPosition", root, {0.5f, 1}, {0, -173}, {22, 22});
    page->MoneyPositionRT = engine::RectTransform::Of(money);
    if (k > 0) root->SetActive(false);
    return page;
}

PopUpPanel_MenuLevel* MakePopUp(GameObject* overlay) {
    // The component sits on this host, which stays active; opening and closing concerns the main
    // panel below it, so the pop-up can still be reached while closed.
    GameObject* host = Stretch("LevelPopUp", overlay);
    auto* popup = host->AddComponent<PopUpPanel_MenuLevel>();
    GameObject* main = Stretch("MainPopUpPanel", host);
    popup->MainPopUpPanel = main;
    popup->myAnimator = widgets::AddAnimatedPanel(main);
    // Fills the screen and catches presses, so the map underneath cannot be pressed while the
    // pop-up is open. It has no listener: a press beside the box does not close the pop-up.
    GameObject* shade = Stretch("Shade", main);
    Img(shade, "White", menu_art::kShade)->raycastTarget = true;

    GameObject* box = Node("Box", main, {0.5f, 0.5f}, {0, 0}, {900, 900});
    Img(box, "PanelPurple", menu_art::kWhite, true)->raycastTarget = true;
    GameObject* ribbon = Node("Ribbon", box, {0.5f, 1}, {0, -20}, {700, 150});
    Img(ribbon, "Map_Ribbon");
    Caption(Node("Title", ribbon, {0.5f, 0.5f}, {-60, 10}, {420, 100}), "<MAP_LEVEL_TITLE>", 60);
    popup->LevelNumberText = Lbl(Node("Number", ribbon, {0.5f, 0.5f}, {170, 10}, {140, 100}), "1", 70, menu_art::kGold);
    Caption(Node("Hint", box, {0.5f, 1}, {0, -230}, {800, 90}), "<MAP_CHOOSE_LEVEL>", 44);

    GameObject* row = Node("Levels", box, {0.5f, 0.5f}, {0, 20}, {840, 180});
    auto* layout = row->AddComponent<engine::HorizontalLayoutGroup>();
    layout->spacing = 12;
    layout->childAlignment = engine::TextAnchor::MiddleCenter;
    // The row places the stars but leaves their size alone. Five stars take 5 * 150 + 4 * 12 = 798
    // of the 840 units; six would need 960.
    layout->childControlWidth = layout->childControlHeight = false;
    popup->LevelsParent = row;

    // The template stands under the box and not in the row, so it takes no place in the row's
    // layout. It is switched off once it is complete.
    GameObject* star = Node("LevelButton", box, {0.5f, 0.5f}, {0, 0}, {150, 150});
    GameObject* glow = Stretch("Selected", star);
    Img(glow, "Glow", menu_art::kGold);
    glow->SetActive(false);
    GameObject* face = Stretch("Star", star);
    engine::Image* starImg = Img(face, "Map_Star_Locked");
    starImg->raycastTarget = true;
    starImg->preserveAspect = true;
    auto* slate = star->AddComponent<LevelPopUpSlate>();
    slate->SelectedEffect = glow;
    slate->ButtonImage = starImg;
    slate->StarLockedImg = Sprite("Map_Star_Locked");
    slate->StarUnlockedImg = Sprite("Map_Star_Open");
    slate->StarBeatedImg = Sprite("Map_Star_Beated");
    // The button is on the star's face and the slate on its parent, so the slate needs this
    // explicit reference.
    auto* starButton = face->AddComponent<TButton>();
    slate->Button = starButton;
    engine::Weak<LevelPopUpSlate> slateRef(slate);
    starButton->OnClick.Add([slateRef] {
        if (LevelPopUpSlate* s = slateRef.Get()) s->Clicked();
    });
    star->SetActive(false);
    popup->LevelButtonTemplate = star;

    TButton* play = menu_art::MakeButton(box, "Play", "Button_Green", "<MAP_PLAY>", {0.5f, 0}, {0, 170}, {520, 170}, 70);
    popup->PlayButtonAnimator = play->GetComponent<engine::Animator>();
    engine::Weak<PopUpPanel_MenuLevel> ref(popup);
    play->OnClick.Add([ref] {
        if (PopUpPanel_MenuLevel* p = ref.Get()) p->Play();
    });
    TButton* close = menu_art::MakeIconButton(box, "Close", "Icon_Close", {1, 1}, {-30, -30}, {120, 120});
    close->OnClick.Add([ref] {
        if (PopUpPanel_MenuLevel* p = ref.Get()) p->DeactivatePopUp();
    });
    // The panel starts closed; ActivatePopUp is the way to open it with a tile's levels.
    main->SetActive(false);
    return popup;
}

// Creates the manager, the camera, the pages and the overlay in that order, and connects the
// camera last, when the pages and page buttons it needs exist.
void BuildLevelsMenuScene() {
    const LevelsMapSettings& settings = LevelsMapSettings::Current();
    GameObject* managerGo = GameObject::Create("LevelsMenuManager");
    auto* manager = managerGo->AddComponent<LevelsMenuManager>();

    MapSceneParts parts;
    parts.fixedPages = settings.FixedPages;
    parts.cameraObject = GameObject::Create("Main Camera");
    engine::RectTransform::Of(parts.cameraObject);
    parts.camera = parts.cameraObject->AddComponent<engine::Camera>();
    parts.camera->orthographicSize = PAGE_WORLD_HEIGHT / 2;
    parts.camera->clearBackground = true;
    parts.camera->backgroundColor = {0.29f, 0.62f, 0.35f, 1};

    // At least one tile is assumed, so an empty level table still gives a first page with Tile_1.
    const int maxTile = std::max(DBReader_Template::GetMaxTile(), 1);
    for (int k = 0; k < PAGE_COUNT; ++k) {
        const int first = k * kTilesPerPage + 1;
        // With ten tiles and three pages this gives 1 to 4, 5 to 8 and 9 to 10. The last page runs
        // to maxTile instead of stopping after four tiles.
        const int last = k + 1 == PAGE_COUNT ? maxTile : std::min(maxTile, first + kTilesPerPage - 1);
        parts.pages.push_back(MakePage(k, parts.camera, first, last));
    }

    // Order 60 keeps the bar and the arrows above the pages, and the level pop-up's canvas at 70
    // covers both.
    GameObject* overlay = menu_art::MakeCanvas("Overlay", 60);
    parts.overlay = overlay;
    GameObject* top = Node("TopBar", overlay, {0, 1}, {1, 1}, {0, -90}, {0, 180});
    Img(top, "Map_TopBar", menu_art::kWhite, true);
    Caption(Node("Title", top, {0.5f, 0.5f}, {0, 0}, {620, 120}), "<MAP_TITLE>", 66);
    TButton* back = menu_art::MakeIconButton(top, "Back", "Icon_Back", {0, 0.5f}, {100, 0}, {130, 130});
    engine::Weak<LevelsMenuManager> managerRef(manager);
    back->OnClick.Add([managerRef] {
        if (LevelsMenuManager* m = managerRef.Get()) m->BackToMenu();
    });
    TButton* quests = menu_art::MakeIconButton(top, "Quests", "Icon_Quest", {1, 0.5f}, {-100, 0}, {130, 130});
    quests->OnClick.Add([managerRef] {
        if (LevelsMenuManager* m = managerRef.Get()) m->LoadQuestUIScene();
    });
    // The previous page lies higher on the map, hence the upward arrow. Both arrows belong to the
    // overlay, so they stay in place while the camera moves.
    parts.previousPage = menu_art::MakeIconButton(overlay, "PreviousPage", "Map_Arrow_Up", {1, 0}, {-110, 330}, {140, 140});
    parts.nextPage = menu_art::MakeIconButton(overlay, "NextPage", "Map_Arrow_Down", {1, 0}, {-110, 150}, {140, 140});
    // The returned pointer is not needed: the manager and the camera's hook find the pop-up
    // through its static accessor.
    MakePopUp(menu_art::MakeCanvas("LevelPopUpCanvas", 70));

    AttachMapCamera(parts);
}

}  // namespace
}  // namespace levelsmap

void RegisterLevelsMenuScene() {
    // Hands over a builder under the scene's name; registering creates no objects by itself.
    engine::SceneManager::RegisterScene("LevelsMenu", [](engine::Scene&) { levelsmap::BuildLevelsMenuScene(); });
}
