/*
 * Checks which object the EventSystem picks for a pointer position and which events that object
 * then receives. Recorder components append "name:event" strings to one log owned by the fixture,
 * so comparing the whole log checks the order of events and the absence of unwanted ones together.
 * Positions are screen pixels with (540, 960) at the centre, where Make puts an object by default.
 * Most tests call the EventSystem directly; the last one sends scripted input through the frame
 * loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "ui_fixture.h"

using namespace engine;

namespace {
// Records every pointer event it gets, by object name.
class Recorder : public ComponentT<Recorder>,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
  public:
    // Borrowed from the fixture. Note uses it without a null check, so it must be set before the
    // first event arrives.
    std::vector<std::string>* log = nullptr;
    void Note(const char* what) { log->push_back(gameObject()->Name() + ":" + what); }
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override { Note("click"); }
    void OnBeginDrag(PointerEventData&) override { Note("begindrag"); }
    // Left out of the log because its number depends on how many moves a test sends; begin and end
    // are enough to show a drag.
    void OnDrag(PointerEventData&) override {}
    void OnEndDrag(PointerEventData&) override { Note("enddrag"); }
};

class PointerTest : public UiTest {
  protected:
    // A 136 x 136 tile with an image at screen centre + offset (y up).
    GameObject* Tile(const char* name, Vector2 offset, GameObject* parent = nullptr) {
        // Without a parent the tile goes under root. Tiles made later under the same parent lie on
        // top of earlier ones.
        GameObject* go = Make(name, parent ? parent : root, {136, 136});
        RectTransform::Of(go)->anchoredPosition = offset;
        go->AddComponent<Image>();
        go->AddComponent<Recorder>()->log = &log;
        return go;
    }
    std::vector<std::string> log;
    EventSystem& es = EventSystem::Get();
};
}  // namespace

TEST_F(PointerTest, SwipeReleasedOverAnotherTileFiresNoClick) {
    Tile("A", {0, 0});
    // A covers x 472 to 608 and B 608 to 744, so 600 is still on A while 676 is the centre of B.
    Tile("B", {136, 0});
    es.PointerDown({540, 960});
    es.PointerMove({600, 960});
    es.PointerMove({676, 960});
    es.PointerUp({676, 960});
    // Once pressed, A keeps the pointer: it gets the up and the end of the drag although the
    // release is over B, and B hears nothing. Up comes before enddrag.
    EXPECT_EQ(log, (std::vector<std::string>{"A:down", "A:begindrag", "A:up", "A:enddrag"}));
    // A tap on B clicks B.
    log.clear();
    es.PointerDown({676, 960});
    // A shift of 4 by 2 pixels stays below the drag threshold, so this is still a tap and no
    // begindrag appears.
    es.PointerUp({680, 962});
    EXPECT_EQ(log, (std::vector<std::string>{"B:down", "B:up", "B:click"}));
}

TEST_F(PointerTest, PointerUpGoesToThePressedObjectAndTheNearestHandlerUpwards) {
    GameObject* a = Tile("A", {0, 0});
    // A child image without handlers: the press goes up to A.
    GameObject* icon = Make("Icon", a, {60, 60});
    icon->AddComponent<Image>();
    es.PointerDown({540, 960});
    // rawPointerPress keeps the object that was actually hit, and pointerPress the nearest
    // ancestor that handles the press.
    EXPECT_EQ(es.current().rawPointerPress, icon);
    EXPECT_EQ(es.current().pointerPress, a);
    es.PointerUp({100, 100});  // released over nothing
    // The up follows the press to A wherever the pointer is, but a click also needs the release to
    // land on the pressed object.
    EXPECT_EQ(log, (std::vector<std::string>{"A:down", "A:up"}));
}

TEST_F(PointerTest, TopmostTargetWinsAndNonBlockingGroupsLetThePointerThrough) {
    Tile("Below", {0, 0});
    GameObject* cover = Tile("Cover", {0, 0});
    EXPECT_EQ(es.RaycastTopmost({540, 960})->Name(), "Cover");
    auto* group = cover->AddComponent<CanvasGroup>();
    // The group takes Cover out of hit testing although it is still active and its image is still
    // a raycast target.
    group->blocksRaycasts = false;
    EXPECT_EQ(es.RaycastTopmost({540, 960})->Name(), "Below");
    es.PointerDown({540, 960});
    es.PointerUp({540, 960});
    EXPECT_EQ(log, (std::vector<std::string>{"Below:down", "Below:up", "Below:click"}));
    // A group that blocks again, and a raycast target switched off.
    group->blocksRaycasts = true;
    EXPECT_EQ(es.RaycastTopmost({540, 960})->Name(), "Cover");
    cover->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(es.RaycastTopmost({540, 960})->Name(), "Below");
    // Switched back on first, so that being inactive is the only reason Cover is passed over next.
    cover->GetComponent<Image>()->raycastTarget = true;
    cover->SetActive(false);
    EXPECT_EQ(es.RaycastTopmost({540, 960})->Name(), "Below");
}

TEST_F(PointerTest, RectMaskCutsWhatCanBeHitAndButtonsRespectInteractable) {
    GameObject* view = Make("View", root, {100, 100});
    view->AddComponent<RectMask2D>();
    // The item reaches from x 340 to 740 but the mask only from 490 to 590, so x 700 is on the
    // item and still cut off.
    GameObject* inside = Make("Item", view, {400, 100});  // wider than the view
    auto* img = inside->AddComponent<Image>();
    (void)img;
    auto* button = inside->AddComponent<Button>();
    int clicks = 0;
    button->AddListener([&] { ++clicks; });
    EXPECT_EQ(es.RaycastTopmost({540, 960}), inside);
    EXPECT_EQ(es.RaycastTopmost({700, 960}), nullptr);  // outside the mask
    es.PointerDown({540, 960});
    es.PointerUp({540, 960});
    EXPECT_EQ(clicks, 1);
    // The group sits on the parent, so the button has to look up the hierarchy. The count staying
    // at 1 shows that the second tap was ignored.
    view->AddComponent<CanvasGroup>()->interactable = false;
    es.PointerDown({540, 960});
    es.PointerUp({540, 960});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, EventTriggerAndScriptedInputThroughTheFrameLoop) {
    GameObject* go = Make("Trigger", root, {200, 200});
    go->AddComponent<Image>();
    auto* trig = go->AddComponent<EventTrigger>();
    std::vector<std::string> got;
    trig->Add(EventTrigger::EventTriggerType::PointerDown,
              [&](PointerEventData&) { got.push_back("down"); });
    trig->Add(EventTrigger::EventTriggerType::PointerUp,
              [&](PointerEventData&) { got.push_back("up"); });
    std::vector<ScriptedEvent> script;
    std::string error;
    // Parse fills script on success and error on failure; the assert stops the test before a
    // half-read script is played.
    ASSERT_TRUE(ScriptedInput::Parse("1 down 540 960\n3 up 545 960\n", script, error)) << error;
    ScriptedInput::Set(script);
    // Four frames are enough to deliver both events. The positions 540 and 545 lie within the
    // trigger's 200-pixel square.
    eng->RunFrames(4);
    // The script is held statically, so it is removed to keep it from feeding later tests.
    ScriptedInput::Clear();
    EXPECT_EQ(got, (std::vector<std::string>{"down", "up"}));
}
