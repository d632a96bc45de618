#pragma once
// Pointer events: the topmost raycast target under the pointer gets them.
//
//   class Tile : public engine::ComponentT<Tile>, public engine::IPointerDownHandler,
//                public engine::IPointerUpHandler, public engine::IPointerClickHandler {
//       void OnPointerDown(engine::PointerEventData& e) override { ... }
//       ...
//   };
// Rules: pointer-down goes to the hit object or its nearest handler upwards;
// pointer-up goes to the object that got the press; a click fires only when the
// release hits that same object (the nearest click handler upwards of the release
// point); drags go to the nearest drag handler of the press, starting once the
// pointer has moved dragThreshold pixels. Canvas groups that do not block
// raycasts let the pointer through; rect masks cut what can be hit.

#include <functional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class Graphic;

struct PointerEventData {
    Vector2 position;  // screen pixels, y up
    Vector2 delta;
    Vector2 pressPosition;
    GameObject* pointerEnter = nullptr;     // the object under the pointer
    GameObject* pointerPress = nullptr;     // what got the press
    GameObject* rawPointerPress = nullptr;  // the object hit by the press
    GameObject* pointerDrag = nullptr;      // the drag handler of the press
    GameObject* pointerCurrentRaycast = nullptr;
    bool eligibleForClick = false;
    bool dragging = false;
    int clickCount = 0;
    float clickTime = 0;
    bool used = false;
    void Use() { used = true; }
};

class IPointerDownHandler {
  public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
  public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
  public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
  public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
  public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};

class EventSystem {
  public:
    static EventSystem& Get();
    float dragThreshold = 10;  // pixels
    bool enabled = true;

    // Topmost raycast target at a screen point (y up); null when none.
    GameObject* RaycastTopmost(Vector2 screen) const;
    // All hits, topmost first.
    std::vector<GameObject*> RaycastAll(Vector2 screen) const;
    // Reads this frame's pointer events from engine::Input and dispatches them.
    void Process();
    // Scripted or test input, dispatched at once.
    void PointerDown(Vector2 screen);
    void PointerMove(Vector2 screen);
    void PointerUp(Vector2 screen);
    bool pointerPressed() const { return pressed_; }
    const PointerEventData& current() const { return data_; }
    // The nearest component implementing T from go upwards.
    template <class T>
    static GameObject* GetEventHandler(GameObject* go) {
        for (GameObject* g = go; g; g = g->Parent())
            for (Component* c : g->Components())
                if (c->IsActiveAndEnabled() && dynamic_cast<T*>(c)) return g;
        return nullptr;
    }
    template <class T, class F>
    static bool Execute(GameObject* go, F call) {
        if (!go) return false;
        bool any = false;
        for (Component* c : go->Components()) {
            if (!c->IsActiveAndEnabled()) continue;
            if (auto* h = dynamic_cast<T*>(c)) {
                call(*h);
                any = true;
            }
        }
        return any;
    }
    void Reset();

  private:
    EventSystem() = default;
    PointerEventData data_;
    bool pressed_ = false;
    Weak<GameObject> press_, drag_;
};

// A click target with listeners.
class Button : public ComponentT<Button>,
               public IPointerClickHandler,
               public IPointerDownHandler,
               public IPointerUpHandler {
  public:
    bool interactable = true;
    std::vector<std::function<void()>> onClick;
    void AddListener(std::function<void()> f) { onClick.push_back(std::move(f)); }
    bool IsInteractable() const;
    bool pressed() const { return pressed_; }
    void OnPointerClick(PointerEventData& e) override;
    void OnPointerDown(PointerEventData&) override;
    void OnPointerUp(PointerEventData&) override { pressed_ = false; }
    Button() = default;
    // Listeners added in code belong to the original (they capture its objects): a clone
    // starts without any.
    Button(const Button& o) : ComponentT(o), interactable(o.interactable) {}

  private:
    bool pressed_ = false;
};

// Listeners per pointer event.
class EventTrigger : public ComponentT<EventTrigger>,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler {
  public:
    enum class EventTriggerType { PointerDown, PointerUp, PointerClick, BeginDrag, Drag, EndDrag };
    struct Entry {
        EventTriggerType eventID;
        std::function<void(PointerEventData&)> callback;
    };
    std::vector<Entry> triggers;
    void Add(EventTriggerType type, std::function<void(PointerEventData&)> cb) {
        triggers.push_back({type, std::move(cb)});
    }

    void OnPointerDown(PointerEventData& e) override { Fire(EventTriggerType::PointerDown, e); }
    void OnPointerUp(PointerEventData& e) override { Fire(EventTriggerType::PointerUp, e); }
    void OnPointerClick(PointerEventData& e) override { Fire(EventTriggerType::PointerClick, e); }
    void OnBeginDrag(PointerEventData& e) override { Fire(EventTriggerType::BeginDrag, e); }
    void OnDrag(PointerEventData& e) override { Fire(EventTriggerType::Drag, e); }
    void OnEndDrag(PointerEventData& e) override { Fire(EventTriggerType::EndDrag, e); }

  private:
    void Fire(EventTriggerType t, PointerEventData& e) {
        for (auto& entry : triggers)
            if (entry.eventID == t && entry.callback) entry.callback(e);
    }
};

class RectTransform;

// A scrolling view of a content rect inside a viewport, with inertia.
class ScrollRect : public ComponentT<ScrollRect>,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
  public:
    enum class MovementType { Unrestricted, Elastic, Clamped };
    Weak<RectTransform> content;
    Weak<RectTransform> viewport;  // null: this object's rect
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    Vector2 velocity{0, 0};
    std::function<void(Vector2)> onValueChanged;

    void StopMovement() { velocity = {0, 0}; }
    // 0..1 per axis (0 left/bottom, 1 right/top).
    Vector2 normalizedPosition();
    void SetNormalizedPosition(Vector2 p);

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void LateUpdate() override;
    void RemapReferences(const CloneMap& map) override {
        map.RemapField(content);
        map.RemapField(viewport);
    }
    bool dragging() const { return dragging_; }

  private:
    RectTransform* View() const;
    Vector2 Overflow(
        Vector2 delta);  // how far the content is outside its limits after moving by delta
    bool dragging_ = false;
    Vector2 dragStartContent_{0, 0};
    Vector2 dragStartPointer_{0, 0};
    Vector2 prevPosition_{0, 0};
};

}  // namespace engine
