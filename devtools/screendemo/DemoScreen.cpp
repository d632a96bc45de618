/*
 * Builds a developer scene that exercises gestures, orientation layouts, a scaled grid, a centring
 * scroll list and coin animation. BuildScene creates the object tree under an inactive root, fills
 * the weak references in ScreenDemo and activates the root last, so OnEnable finds the panels
 * registered. From then on gesture events store state in ScreenDemo's fields, and Update turns
 * those fields into label text. Coins go through the currency manager when it has a current
 * currency, with Counter moving the shown number, and otherwise through the particle manager
 * alone; both routes end in shownCoins.
 */
#include "devtools/screendemo/DemoScreen.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "player/profile/CurrencyManager.h"
#include "ui/coins/CoinsPresentation.h"
#include "ui/coins/ParticleManager.h"
#include "ui/gestures/TouchManager.h"
#include "ui/localization/Localization.h"
#include "ui/screen/CanvasScaling.h"
#include "ui/screen/ResolutionChecker.h"
#include "ui/screen/SafeAreaHelper.h"
#include "ui/widgets/Builders.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

constexpr engine::Color kPanel{1, 1, 1, 1};
constexpr engine::Color kText{0.95f, 0.96f, 1, 1};
constexpr engine::Color kZone{0.55f, 0.12f, 0.16f, 0.85f};
constexpr int kItems = 12;
constexpr int kCoinsPerTap = 100;

// The default anchors stretch the node over its whole parent. Callers that pass the same point for
// min and max get a point anchor and must set sizeDelta themselves, as the grid and the coin icon
// do.
GameObject* Node(const char* name, GameObject* parent, Vector2 min = {0, 0}, Vector2 max = {1, 1}) {
    return widgets::Node(name, parent, min, max, {0, 0}, {0, 0});
}

// Images are made raycast targets, which is what lets the buttons built on them receive taps.
engine::Image* Sprite(GameObject* go, const char* sprite, bool sliced = false) {
    return widgets::AddImage(go, sprite, {.sliced = sliced, .raycastTarget = true});
}

// The label starts empty: fixed texts are set by the caller, and the readout lines are filled by
// ScreenDemo::Update.
engine::Label* Text(GameObject* go, int size, engine::TextAnchor align = engine::TextAnchor::MiddleLeft) {
    return widgets::AddLabel(go, "", {.size = size, .align = align, .style = engine::FontNormal}, kText);
}

std::string Arrow(Swipe s) {
    switch (s) {
        case Swipe::Up: return "↑";
        case Swipe::Down: return "↓";
        case Swipe::Left: return "←";
        case Swipe::Right: return "→";
        case Swipe::UpLeft: return "↖";
        case Swipe::UpRight: return "↗";
        case Swipe::DownLeft: return "↙";
        case Swipe::DownRight: return "↘";
        // None has no arrow, so it leaves the switch and gets the translated placeholder below.
        case Swipe::None: break;
    }
    return Localization::Translate("<DEMO_NONE>");
}

// The scene's controller: readout, layout per orientation, the list and the coins.
class ScreenDemo : public engine::ComponentT<ScreenDemo> {
  public:
    // Anchors of one panel for both orientations; ApplyLayout copies one pair or the other into
    // the rect.
    struct Panel {
        engine::Weak<RectTransform> rect;
        Vector2 portraitMin, portraitMax, landscapeMin, landscapeMax;
    };
    std::vector<Panel> panels;
    engine::Weak<GridScale> grid;
    engine::Weak<RectTransform> gridPanel;
    engine::Weak<ScrollRectEnsureVisible> list;
    // Kept in creation order, because each item's button passes its loop index to CentreItem.
    std::vector<engine::Weak<RectTransform>> items;
    engine::Weak<engine::Label> swipeLabel, dragLabel, holdLabel, touchLabel, distanceLabel,
        multiLabel, counterLabel;
    engine::Weak<RectTransform> counterIcon, coinButton;

    Swipe lastSwipe = Swipe::None;
    // Holds a localization key, not display text, and stays empty until the first drag event.
    // Update translates it, while DumpState writes the key itself.
    std::string dragState;
    int holds = 0;
    int touches = 0;
    // Keeps the last measured value once fewer than two fingers are down; it is 0 until two have
    // been down together.
    float distance = 0;
    // Zero-based, so the item labelled 4 is stored as 3; -1 means that no item has been centred
    // yet.
    int centredItem = -1;
    // The number on display, which can trail the real balance while a count animation runs.
    int shownCoins = 0;
    // Counts taps on the coin button, whether or not coins can fly.
    int bursts = 0;
    bool landscape = false;
    long startFrame = 0;

    // Listeners are registered with this as their key, and OnDisable removes them by the same key;
    // a new subscription here needs its counterpart there.
    void OnEnable() override {
        startFrame = static_cast<long>(engine::Time::FrameCount());
        TouchManager::OnSwipeDetected.Add([this](Swipe s, Vector2) { lastSwipe = s; }, this);
        TouchManager::OnDrag.Add(
            [this](Vector2, Vector2, DragType t) {
                dragState = t == DragType::DragBegin ? "<DEMO_DRAG_BEGIN>"
                            : t == DragType::Drag    ? "<DEMO_DRAG_MOVE>"
                                                     : "<DEMO_DRAG_END>";
            },
            this);
        TouchManager::OnHold.Add([this](Vector2) { ++holds; }, this);
        ResolutionChecker::OnOrientationChanged.Add(
            [this](Orientation o) { ApplyLayout(o == Orientation::Landscape); }, this);
        // The listener above hears only of changes, so the starting layout is chosen here from the
        // screen's size. A square screen counts as landscape.
        ApplyLayout(engine::Screen::Width() >= engine::Screen::Height());
        if (auto* m = CurrencyManager::i()) shownCoins = m->GetCurrency(CurrencyManager::MONEY);
        // The marker for an unknown balance must not be displayed or added to, so counting starts
        // at 0 instead.
        if (shownCoins == CurrencyManager::UNKNOWN) shownCoins = 0;
        InstallCounter();
    }
    void OnDisable() override {
        TouchManager::OnSwipeDetected.Remove(this);
        TouchManager::OnDrag.Remove(this);
        TouchManager::OnHold.Remove(this);
        ResolutionChecker::OnOrientationChanged.Remove(this);
        // Takes the Counter out of the presentation, so later coin updates no longer look to this
        // scene for a counter.
        if (auto* p = CoinsPresentation::Installed()) p->SetCounters(nullptr);
    }

    // Polls the keys and touches, then rebuilds the readout from the fields. The gesture callbacks
    // only store state, so their effect appears the next time this runs.
    void Update() override {
        if (engine::Input::BackKeyDown()) engine::Application::Quit();
        if (engine::Input::GetKeyDown(engine::KeyCode::M))
            engine::Input::SetMultiTouchEnabled(!engine::Input::MultiTouchEnabled());
        touches = engine::Input::TouchCount();
        // Only the first two touches are measured, and GetTouch(1) needs the count check. Fingers
        // at x 500 and 580 on the same height give 80.
        if (touches >= 2) {
            Vector2 d = engine::Input::GetTouch(1).position - engine::Input::GetTouch(0).position;
            distance = std::sqrt(d.x * d.x + d.y * d.y);
        }
        SetText(swipeLabel, Localization::Translate("<DEMO_LAST_SWIPE>", {Arrow(lastSwipe)}));
        // An empty state means no drag so far and shows the placeholder.
        SetText(dragLabel, Localization::Translate(
                               "<DEMO_DRAG>", {Localization::Translate(dragState.empty()
                                                                           ? "<DEMO_NONE>"
                                                                           : dragState)}));
        SetText(holdLabel, Localization::Translate("<DEMO_HOLDS>", {std::to_string(holds)}));
        SetText(touchLabel, Localization::Translate("<DEMO_TOUCHES>", {std::to_string(touches)}));
        SetText(distanceLabel, Localization::Translate(
                                   "<DEMO_FINGER_DISTANCE>",
                                   {std::to_string(static_cast<int>(std::lround(distance)))}));
        SetText(multiLabel, Localization::Translate(engine::Input::MultiTouchEnabled()
                                                        ? "<DEMO_MULTI_TOUCH_ON>"
                                                        : "<DEMO_MULTI_TOUCH_OFF>"));
        SetText(counterLabel, std::to_string(shownCoins));
    }

    void LateUpdate() override {
        // Three cells a row fill the grid's panel; the tiles keep their size and scale.
        GridScale* g = grid.Get();
        // Either reference may be unset or its object gone, in which case the cell size stays as
        // it was.
        RectTransform* panel = gridPanel.Get();
        if (!g || !panel) return;
        // The shorter side decides, so the square block of cells fits in both orientations; the 40
        // leaves 20 units of margin on each side.
        const float side = std::min(panel->GetWidth(), panel->GetHeight()) - 40;
        // Three columns have two gaps between them. At 1080x1920 without safe-area insets the
        // panel is 496.8 wide, so side is 456.8 and a cell is (456.8 - 24) / 3, about 144. The
        // floor of 10 keeps the size positive when the panel is tiny or not yet laid out.
        const float cell = std::max(10.0f, (side - 2 * g->spacing.x) / 3);
        g->cellSize = {cell, cell};
    }

    // Changes anchors only, so the panels' children, which are anchored inside them, follow
    // without being touched. Panels whose rect is gone are skipped.
    void ApplyLayout(bool wide) {
        landscape = wide;
        for (Panel& p : panels)
            if (RectTransform* rt = p.rect.Get()) {
                rt->anchorMin = wide ? p.landscapeMin : p.portraitMin;
                rt->anchorMax = wide ? p.landscapeMax : p.portraitMax;
            }
    }

    void CentreItem(int index) {
        ScrollRectEnsureVisible* l = list.Get();
        // A bad index or a missing list leaves both the scroll position and centredItem unchanged.
        if (!l || index < 0 || index >= static_cast<int>(items.size())) return;
        l->CenterOnItem(items[static_cast<std::size_t>(index)].Get());
        centredItem = index;
    }

    void AddCoins() {
        // Counted ahead of the early returns, so the tally matches the taps even when nothing can
        // be animated.
        ++bursts;
        RectTransform* from = coinButton.Get();
        if (!from) return;
        // The coins start from the button's position at the moment of the tap, which differs
        // between the two layouts.
        const engine::Vector3 s = from->position();
        CurrencyManager* m = CurrencyManager::i();
        // On this route shownCoins is left alone: the amount is added to the balance and Counter
        // brings the display to it. Adding to shownCoins here as well would count the coins twice.
        if (m && m->currentCurrency()) {
            m->AddCurrency_UpdateUIAnimate(CurrencyManager::MONEY, kCoinsPerTap, true,
                                           CurrencyVector3{s.x, s.y, 0}, std::nullopt, "coin",
                                           true, 0.5f);
            return;
        }
        // No profile (a bare scene): the burst alone, then the count.
        ParticleManager* pm = ParticleManager::i();
        RectTransform* to = counterIcon.Get();
        // With no particle manager or no icon to fly to, the count jumps by the full amount at
        // once.
        if (!pm || !to) {
            shownCoins += kCoinsPerTap;
            return;
        }
        // The callback may run after the scene has gone, so it holds a weak reference and does
        // nothing if the demo no longer exists.
        engine::Weak<ScreenDemo> self(this);
        // The number of coins drawn comes from AmountOfCoins and is not the amount won: 100 coins
        // won fly as 16. The count itself rises by the full 100 in the callback.
        pm->AnimateCoins(s, to->position(), ParticleManager::AmountOfCoins(kCoinsPerTap), "coin",
                         nullptr,
                         [self] {
                             if (ScreenDemo* d = self.Get()) d->shownCoins += kCoinsPerTap;
                         },
                         ParticleManager::AnimateCoinsSoundMode::Auto, 0.8f);
    }

    // The tests look these keys up by name, so renaming one means changing them too.
    void DumpState(nlohmann::json& out) const override {
        out["lastSwipe"] = SwipeName(lastSwipe);
        out["drag"] = dragState;
        out["holds"] = holds;
        out["touchCount"] = touches;
        out["fingerDistance"] = distance;
        out["centredItem"] = centredItem;
        out["coins"] = shownCoins;
        out["bursts"] = bursts;
        out["layout"] = landscape ? "landscape" : "portrait";
        out["startFrame"] = startFrame;
    }

  private:
    static void SetText(const engine::Weak<engine::Label>& l, const std::string& text) {
        // Update calls this for seven labels, and comparing first avoids setting a text that has
        // not changed.
        if (engine::Label* label = l.Get(); label && label->text() != text) label->SetText(text);
    }

    // The demo's counter, shown through the currency manager's presentation.
    class Counter : public CurrencyCounters {
      public:
        // The presentation receives this object through a shared pointer, so it may outlive the
        // component; the weak reference lets each method notice that.
        explicit Counter(ScreenDemo* demo) : demo_(demo) {}
        // Returning false reports that the update was not handled here, which is the case for
        // currencies other than MONEY and once the demo is gone.
        bool InstantUpdate(const std::string& key, int balance) override {
            ScreenDemo* d = demo_.Get();
            if (!d || key != CurrencyManager::MONEY) return false;
            d->shownCoins = balance;
            return true;
        }
        // Flying coins head for the counter's icon. Its position is read on each call, so a change
        // of layout is taken into account; no value means there is no target here.
        std::optional<CurrencyVector3> CounterAnimationTarget(const std::string& key) override {
            ScreenDemo* d = demo_.Get();
            RectTransform* icon = d ? d->counterIcon.Get() : nullptr;
            if (!icon || key != CurrencyManager::MONEY) return std::nullopt;
            const engine::Vector3 p = icon->position();
            return CurrencyVector3{p.x, p.y, 0};
        }
        // Counts the display from its present value to the new balance in a coroutine, and returns
        // true at once, before the counting has finished.
        bool AnimateCounters(const std::string& key, int balance, float seconds,
                             std::function<void()> onFirstFinished) override {
            ScreenDemo* d = demo_.Get();
            if (!d || key != CurrencyManager::MONEY) return false;
            // The start value is fixed here and each step is worked out from it, so rounding
            // errors do not add up over the frames.
            const int from = d->shownCoins;
            engine::Weak<ScreenDemo> weak(d);
            d->StartCoroutine([weak, from, balance, seconds,
                               done = std::move(onFirstFinished)]() -> engine::Routine {
                float t = 0;
                // A duration of zero or less skips the loop and goes straight to the final
                // balance.
                while (t < seconds) {
                    co_await engine::NextFrame();
                    t += engine::Time::DeltaTime();
                    // The component can disappear while the coroutine waits for a frame, so it is
                    // looked up again after each wait.
                    ScreenDemo* demo = weak.Get();
                    if (!demo) co_return;
                    const float k = seconds > 0 ? std::min(1.0f, t / seconds) : 1;
                    // Linear interpolation: going from 300 to 400, halfway through the time gives
                    // k = 0.5 and shows 350.
                    demo->shownCoins = from + static_cast<int>(std::lround((balance - from) * k));
                }
                // Sets the exact balance at the end, before done is called, so the callback finds
                // the counter at its final value.
                if (ScreenDemo* demo = weak.Get()) demo->shownCoins = balance;
                if (done) done();
            });
            return true;
        }

      private:
        engine::Weak<ScreenDemo> demo_;
    };

    void InstallCounter() {
        // Without an installed presentation there is nothing to register with, and the call does
        // nothing.
        if (CoinsPresentation* p = CoinsPresentation::Installed())
            p->SetCounters(std::make_shared<Counter>(this));
    }
};

// A dark panel with an anchored place in each orientation.
GameObject* PanelAt(ScreenDemo* demo, const char* name, GameObject* parent, Vector2 pMin,
                    Vector2 pMax, Vector2 lMin, Vector2 lMax, const char* sprite = "PanelDark") {
    GameObject* go = Node(name, parent, pMin, pMax);
    // A null sprite gives a panel that is laid out but draws nothing itself, as the header does.
    if (sprite) {
        auto* img = Sprite(go, sprite, true);
        img->color = kPanel;
    }
    // Registration is what makes the panel follow the orientation. It was created with the
    // portrait anchors and keeps them until ApplyLayout runs.
    demo->panels.push_back({RectTransform::Of(go), pMin, pMax, lMin, lMax});
    return go;
}

// The order matters: the root stays inactive while components are added and wired together, and is
// activated once the references are complete.
void BuildScene() {
    GameObject* root = GameObject::Create("DemoCanvas");
    // Keeps ScreenDemo's OnEnable from running during construction, when it would lay out an empty
    // panel list.
    root->SetActive(false);
    root->AddComponent<engine::Canvas>();
    auto* scaler = root->AddComponent<CustomCanvasScaler>();
    scaler->m_UiScaleMode = CustomCanvasScaler::ScaleWithScreenSize;
    scaler->referenceResolution({1080, 1920});
    scaler->m_MatchWidthOrHeight = 0.5f;  // one canvas unit a pixel at 1080x1920 and 1920x1080
    scaler->minHeight = 1000;
    root->AddComponent<ResolutionChecker>()->AvoidFirstCheck = true;
    root->AddComponent<TouchManager>();
    auto* demo = root->AddComponent<ScreenDemo>();

    Sprite(Node("Background", root), "Background_Menu");
    GameObject* safe = Node("SafeArea", root);

    // Header: title, version and hints.
    GameObject* header = PanelAt(demo, "Header", safe, {0.03f, 0.905f}, {0.97f, 0.99f},
                                 {0.02f, 0.87f}, {0.98f, 0.985f}, nullptr);
    auto* title = Text(Node("Title", header, {0, 0.42f}, {0.75f, 1}), 64);
    title->UseStyle("gold");
    title->SetText(Localization::Translate("<DEMO_SCREEN_TITLE>"));
    GameObject* version = Node("Version", header, {0.75f, 0.42f}, {1, 1});
    auto* versionText = Text(version, 40, engine::TextAnchor::MiddleRight);
    versionText->SetText("");
    version->AddComponent<VersionCodeLabel>();
    Text(Node("Hint", header, {0, 0}, {1, 0.42f}), 30)
        ->SetText(Localization::Translate("<DEMO_ROTATE_HINT>"));

    // Grid of tiles that scale into their cells.
    GameObject* gridPanel = PanelAt(demo, "GridPanel", safe, {0.03f, 0.54f}, {0.49f, 0.89f},
                                    {0.02f, 0.06f}, {0.32f, 0.85f});
    // Anchored to the panel's centre as a point, so the grid stays centred whatever shape the
    // panel takes.
    GameObject* gridNode = Node("Grid", gridPanel, {0.5f, 0.5f}, {0.5f, 0.5f});
    RectTransform::Of(gridNode)->sizeDelta = {420, 420};
    auto* grid = gridNode->AddComponent<GridScale>();
    grid->originalCellSize = {136, 136};
    // LateUpdate reads the horizontal spacing back when it works out the cell size.
    grid->spacing = {12, 12};
    grid->constraint = engine::GridLayoutGroup::FixedColumnCount;
    // Must agree with the division by 3 in LateUpdate; the nine tiles below then make three full
    // rows.
    grid->constraintCount = 3;
    grid->childAlignment = engine::TextAnchor::MiddleCenter;
    static const char* tiles[] = {"Tile_Rojo", "Tile_Azul",  "Tile_Verde", "Tile_Naranja", "Tile_Rosa",
                                  "Tile_Amarillo", "Tile_Azul", "Tile_Verde", "Tile_Rojo"};
    // The same string names the object and its sprite; repeated names are separate tiles.
    for (const char* t : tiles) Sprite(GameObject::Create(t, gridNode), t);
    demo->grid = grid;
    demo->gridPanel = RectTransform::Of(gridPanel);

    // A scroll list; tapping an item centres it.
    GameObject* listPanel = PanelAt(demo, "ListPanel", safe, {0.51f, 0.54f}, {0.97f, 0.89f},
                                    {0.34f, 0.06f}, {0.56f, 0.85f});
    GameObject* scrollNode = Node("Scroll", listPanel);
    // With stretched anchors a negative sizeDelta shrinks the node, here by 15 units on each side.
    RectTransform::Of(scrollNode)->sizeDelta = {-30, -30};
    GameObject* viewport = Node("Viewport", scrollNode);
    viewport->AddComponent<engine::RectMask2D>();
    // The viewport has no image of its own; this lets it catch touches that land in the gaps
    // between items.
    viewport->AddComponent<engine::RaycastTarget>();
    GameObject* content = Node("Content", viewport, {0, 1}, {1, 1});
    auto* contentRect = RectTransform::Of(content);
    // The pivot and anchors at the top edge make the content extend downwards, so the list begins
    // at its first item.
    contentRect->pivot = {0.5f, 1};
    // One 120-unit slot per item: 12 items make a height of 1440.
    contentRect->sizeDelta = {0, 120.0f * kItems};
    for (int i = 0; i < kItems; ++i) {
        GameObject* item = Node(("Item" + std::to_string(i + 1)).c_str(), content, {0, 1}, {1, 1});
        auto* rt = RectTransform::Of(item);
        rt->pivot = {0.5f, 1};
        rt->sizeDelta = {-20, 104};
        // Each 104-unit item sits 8 below the top of its slot, leaving 16 between neighbours. For
        // i = 3 the top is at -368 and the bottom at -472; the last item ends at -1432, 8 above
        // the content's end.
        rt->anchoredPosition = {0, -8 - 120.0f * i};
        Sprite(item, i % 2 ? "Button_Blue" : "Button_Orange", true);
        Text(Node("Label", item), 40, engine::TextAnchor::MiddleCenter)
            ->SetText(Localization::Translate("<DEMO_ITEM>", {std::to_string(i + 1)}));
        auto* button = item->AddComponent<engine::Button>();
        engine::Weak<ScreenDemo> weak(demo);
        // The index is captured by value, so each button keeps its own, and it must match the
        // item's place in demo->items.
        button->AddListener([weak, i] {
            if (ScreenDemo* d = weak.Get()) d->CentreItem(i);
        });
        demo->items.push_back(rt);
    }
    auto* scroll = scrollNode->AddComponent<engine::ScrollRect>();
    scroll->content = contentRect;
    scroll->viewport = RectTransform::Of(viewport);
    scroll->horizontal = false;
    auto* ensure = scrollNode->AddComponent<ScrollRectEnsureVisible>();
    ensure->_MaskTransform = RectTransform::Of(viewport);
    ensure->mScrollRect = scroll;
    ensure->mContent = contentRect;
    demo->list = ensure;

    // The gesture readout.
    GameObject* readout = PanelAt(demo, "Readout", safe, {0.03f, 0.2f}, {0.97f, 0.52f},
                                  {0.58f, 0.38f}, {0.98f, 0.85f});
    // Parallel to names below: entry k of both describes the same row, so a new line needs an
    // entry in each and a higher loop bound.
    engine::Weak<engine::Label>* lines[] = {&demo->swipeLabel, &demo->dragLabel, &demo->holdLabel,
                                            &demo->touchLabel, &demo->distanceLabel,
                                            &demo->multiLabel};
    static const char* names[] = {"Swipe", "Drag", "Holds", "Touches", "Distance", "MultiTouch"};
    for (int k = 0; k < 6; ++k) {
        // Rows are 0.15 high at a pitch of 0.155, measured as fractions of the panel from the top.
        // Row 0 spans 0.81 to 0.96 and row 5 spans 0.035 to 0.185, so the six just fit.
        const float top = 1 - 0.04f - k * 0.155f;
        GameObject* line = Node(names[k], readout, {0.05f, top - 0.15f}, {0.95f, top});
        // One line each: a longer translation shrinks rather than wrapping out of its row.
        engine::Label* text = Text(line, 44);
        text->settings.horizontalOverflow = engine::HorizontalWrapMode::Overflow;
        text->settings.resizeTextForBestFit = true;
        text->settings.resizeTextMinSize = 24;
        text->settings.resizeTextMaxSize = 44;
        *lines[k] = text;
    }

    // The coin counter and the button that fills it.
    GameObject* coinBar = PanelAt(demo, "CoinBar", safe, {0.03f, 0.02f}, {0.97f, 0.18f},
                                  {0.58f, 0.06f}, {0.98f, 0.36f});
    GameObject* icon = Node("CoinIcon", coinBar, {0.05f, 0.5f}, {0.05f, 0.5f});
    auto* iconRect = RectTransform::Of(icon);
    // The left-centre pivot puts the icon's left edge on the anchor, from which the counter's
    // offset is measured.
    iconRect->pivot = {0, 0.5f};
    iconRect->sizeDelta = {110, 110};
    Sprite(icon, "Coin");
    demo->counterIcon = iconRect;
    GameObject* counter = Node("Counter", coinBar, {0.05f, 0}, {0.5f, 1});
    // The counter shares the icon's left anchor, so the shift of 130 clears the icon's 110 and
    // leaves a gap of 20.
    RectTransform::Of(counter)->anchoredPosition = {130, 0};
    auto* counterText = Text(counter, 64);
    counterText->settings.fontStyle = engine::FontBold;
    demo->counterLabel = counterText;
    GameObject* button = Node("AddCoins", coinBar, {0.52f, 0.15f}, {0.95f, 0.85f});
    Sprite(button, "Button_Green", true);
    Text(Node("Label", button), 44, engine::TextAnchor::MiddleCenter)
        ->SetText(Localization::Translate("<DEMO_ADD_COINS>"));
    engine::Weak<ScreenDemo> weak(demo);
    button->AddComponent<engine::Button>()->AddListener([weak] {
        if (ScreenDemo* d = weak.Get()) d->AddCoins();
    });
    // AddCoins uses this rect as the starting point of the burst.
    demo->coinButton = RectTransform::Of(button);

    // The bands outside the safe area, over everything.
    auto* helper = root->AddComponent<SafeAreaHelper>();
    // The bands hang from the root and not from the safe-area node, since they cover the space
    // outside it.
    helper->TopSafeZoneRT = RectTransform::Of(Node("TopZone", root));
    helper->BottomSafeZoneRT = RectTransform::Of(Node("BottomZone", root));
    helper->LeftSafeZoneRT = RectTransform::Of(Node("LeftZone", root));
    helper->RightSafeZoneRT = RectTransform::Of(Node("RightZone", root));
    for (auto* z : {helper->TopSafeZoneRT.Get(), helper->BottomSafeZoneRT.Get(),
                    helper->LeftSafeZoneRT.Get(), helper->RightSafeZoneRT.Get()})
        z->gameObject()->AddComponent<engine::Image>()->color = kZone;
    // Activation comes last: OnEnable now finds the panels registered and can choose their layout.
    root->SetActive(true);
}

}  // namespace

void RegisterScreenDemoScene() {
    // Only hands over the builder under the scene's name; the objects are made when that builder
    // is called.
    engine::SceneManager::RegisterScene("DemoScreen", [](engine::Scene&) { BuildScene(); });
}
