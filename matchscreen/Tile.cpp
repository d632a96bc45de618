/*
 * Keeps one board cell's view in step with the board and turns presses on it into clicks and
 * swipes. Positions are shares of the board's size: SetPosition records the previous and new cell,
 * and InterpolatePosition places the view between them. The Set… methods switch layers of the
 * view's tree and set the touch, fall and value state that goes with an obstacle. A press arms the
 * shared InputThreshold, whose Update reports a long enough drag to OnSwipe, which passes it to
 * the screen's hook. The static cell shares must be set before a view is initialised.
 */
#include "matchscreen/Tile.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Screen.h"
#include "framework/Haldo.h"
#include "matchscreen/MatchAnimatorEvents.h"

namespace {
// The board area the percent positions refer to (its rect, set by the screen).
engine::Vector2 BoardSize(const engine::RectTransform* rt) {
    auto* parent = rt ? rt->parentRect() : nullptr;
    return parent ? parent->GetSize() : engine::Vector2{952, 952};
}
}  // namespace

void Tile::Initialize(float pw, float ph) {
    percentWidth = pw;
    percentHeight = ph;
}

// Binds the tile to its view. The listeners below capture this tile's address, so it must not move
// or die while the view can still call them.
void Tile::Initialize(engine::GameObject* view, int cx, int cy, int v) {
    value = v;
    gameObject = view;
    rectTransform = engine::RectTransform::Of(view);
    rectTransform->localScale = {1, 1, 1};
    animator = view->GetComponent<engine::Animator>();
    animatorEvents = view->GetComponent<MatchAnimatorEvents>();
    ApplyPercent(percentWidth * cx, -percentHeight * cy);
    if (auto* icon = view->Find("Icon/BaseIcon")) image = icon->GetComponent<engine::Image>();
    eventTrigger = view->GetComponent<engine::EventTrigger>();
    button = view->GetComponent<engine::Button>();
    if (button) button->AddListener([this] { OnClick(); });
    if (eventTrigger) {
        eventTrigger->Add(engine::EventTrigger::EventTriggerType::PointerDown,
                          [this](engine::PointerEventData&) { OnPointerDown(); });
        eventTrigger->Add(engine::EventTrigger::EventTriggerType::PointerUp,
                          [this](engine::PointerEventData&) { OnPointerUp(); });
    }
    shaders = view->GetComponentsInChildren<engine::ColorEffect>(true);
    // The view is already placed above, so this only records the cell and names the object.
    SetPosition(cx, cy, false);
    UpdateSprite(false);
}

// Anchors and pivot sit at the board's top left corner, so lower rows have a more negative y. With
// shares of 1/7 on a 952 x 952 board, column 3, row 2 lands at (408, -272).
void Tile::ApplyPercent(float px, float py) {
    percentX_ = px;
    percentY_ = py;
    if (!rectTransform) return;
    const engine::Vector2 board = BoardSize(rectTransform);
    rectTransform->anchorMin = rectTransform->anchorMax = {0, 1};
    rectTransform->pivot = {0, 1};
    rectTransform->anchoredPosition = {px * board.x, py * board.y};
    // Both sides come from the board's width, which keeps the view square.
    rectTransform->sizeDelta = {percentWidth * board.x, percentWidth * board.x};
}

// The old cell becomes the start of the next interpolation. With changeTransform false the view
// stays put: going from row y - 7 to row y leaves it seven rows up until InterpolatePosition moves
// it.
void Tile::SetPosition(int nx, int ny, bool changeTransform) {
    lastx = x;
    lasty = y;
    x = nx;
    y = ny;
    if (changeTransform) ApplyPercent(percentWidth * x, -percentHeight * y);
    name = "X: " + std::to_string(x) + ", Y:" + std::to_string(y);
    if (gameObject) gameObject->SetName(name);
}

// Ends a move: with both cells equal, InterpolatePosition gives the same place for every t.
void Tile::FlushPosition() {
    lastx = x;
    lasty = y;
}

void Tile::InterpolatePosition(float t) {
    const float px = percentWidth * lastx + (percentWidth * x - percentWidth * lastx) * t;
    const float py = -(percentHeight * lasty + (percentHeight * y - percentHeight * lasty) * t);
    ApplyPercent(px, py);
}

void Tile::Enable() {
    if (animator) animator->SetEnabled(true);
    if (button) button->SetEnabled(true);
    if (eventTrigger) eventTrigger->SetEnabled(true);
}

void Tile::Disable() {
    if (animator) animator->SetEnabled(false);
    if (button) button->SetEnabled(false);
    if (eventTrigger) eventTrigger->SetEnabled(false);
}

// A special tile takes its picture from colour and transform, and its value becomes the colour
// alone. With forzeNormal the plain cell value is used even there.
void Tile::UpdateSprite(bool forzeNormal) {
    if (!Board::instance) return;
    if (!Board::IsTransform(x, y) || forzeNormal) {
        value = Board::instance->CellValue(x, y);
        if (image && spriteFor) image->sprite = spriteFor(value);
    } else {
        const Board::Special s = Board::GetTransform(x, y);
        if (image && transformSpriteFor) image->sprite = transformSpriteFor(s.color, s.transform);
        value = s.color;
    }
    if (image) image->SetVerticesDirty();
}

void Tile::SetSaturation(float s) {
    saturation_ = s;
    for (auto* e : shaders) {
        e->saturation = s;
        if (auto* g = e->GetComponent<engine::Graphic>()) g->SetVerticesDirty();
    }
}

// Goes back to normal only when the board holds no obstacle at the cell but the view still shows
// one; other looks are kept.
void Tile::Reset() {
    FlushPosition();
    if (!Board::instance) return;
    value = Board::instance->CellValue(x, y);
    if (Board::GetActionFor({x, y}) == Board::Espciales::None && action != NORMAL_ACTION)
        SetNormal();
}

void Tile::Layer(const char* path, bool on) {
    if (!gameObject) return;
    if (auto* go = gameObject->Find(path)) go->SetActive(on);
}

// Also restores canFall, which SetLocked clears.
void Tile::SetNormal() {
    touchEnabled_ = true;
    action = NORMAL_ACTION;
    Layer("Icon/BaseIcon", true);
    for (const char* l : {"Icon/Basket", "Icon/Ice", "Icon/Jail", "Icon/Sun", "Icon/Sausages"})
        Layer(l, false);
    canFall = true;
}

void Tile::SetExtraPoints() {
    touchEnabled_ = true;
    action = "Basket";
    Layer("Icon/BaseIcon", false);
    Layer("Icon/Basket", true);
}

// The base icon is left as it was, so the tile's colour can show together with the ice.
void Tile::SetFrozen() {
    touchEnabled_ = false;
    action = "Ice";
    Layer("Icon/Ice", true);
}

// A jail holds no colour, so the value becomes the board's ACTION marker, and the tile stays in
// place until SetNormal lets it fall again.
void Tile::SetLocked(bool key, const std::string& position) {
    touchEnabled_ = false;
    action = "Jail";
    Layer("Icon/BaseIcon", false);
    Layer("Icon/Jail", true);
    Layer("Icon/Jail/Key", key);
    Layer("Icon/Jail/Pineapple", !key);
    canFall = false;
    isKey = key;
    keyPosition = position;
    value = Board::ACTION;
}

// Box and sun share the "Icon/Sun" branch. Each sets all three children, so one can directly
// replace the other.
void Tile::SetBox() {
    touchEnabled_ = false;
    action = "Box";
    Layer("Icon/BaseIcon", false);
    Layer("Icon/Sun", true);
    Layer("Icon/Sun/Box", true);
    Layer("Icon/Sun/Aspas", false);
    Layer("Icon/Sun/Sun", false);
}

void Tile::SetSun() {
    touchEnabled_ = true;
    action = "Sun";
    Layer("Icon/BaseIcon", false);
    Layer("Icon/Sun", true);
    Layer("Icon/Sun/Aspas", true);
    Layer("Icon/Sun/Sun", true);
    Layer("Icon/Sun/Box", false);
}

void Tile::SetAcumulator() {
    touchEnabled_ = false;
    action = "SausageCharging";
    Layer("Icon/BaseIcon", false);
    Layer("Icon/Sausages", true);
    Layer("Icon/Sausages/1", true);
    acumulatorValue = 1;
    if (gameObject)
        if (auto* t = gameObject->Find("Icon/Sausages/Text"))
            if (auto* l = t->GetComponent<engine::Label>()) l->SetText("+10");
    value = Board::ACTION;
}

void Tile::SetAcumulatorValue(int v) {
    // A charge above the last picture (the black hole can add one to a full
    // sausage) shows the last one.
    acumulatorValue = v;
    acumulatorChanged = true;
    // A charge of 6 is stored as 6 but shows picture 5 and "+50"; a charge of 0 shows picture 1
    // and "+10".
    const int shown = std::clamp(v, 1, 5);
    for (int i = 1; i <= 5; ++i) Layer(("Icon/Sausages/" + std::to_string(i)).c_str(), i == shown);
    if (gameObject)
        if (auto* t = gameObject->Find("Icon/Sausages/Text"))
            if (auto* l = t->GetComponent<engine::Label>())
                l->SetText("+" + std::to_string(10 * shown));
}

void Tile::Animate(const std::string& state) {
    lastState_ = state;
    if (animator) animator->Play(state);
}

// The state is taken by value because the routine outlives the caller's argument while it waits.
engine::Routine Tile::AnimateAfterFrames(std::string state, int waitFrames) {
    for (int i = 0; i < waitFrames; ++i) co_await engine::NextFrame();
    Animate(state);
}

engine::Routine Tile::AnimateAfterSeconds(std::string state, float waitSeconds) {
    if (waitSeconds > 0) co_await engine::WaitForSeconds(waitSeconds);
    Animate(state);
}

void Tile::SetAnimatorCallback(std::function<void()> callback) {
    if (animatorEvents) animatorEvents->callback = std::move(callback);
}

void Tile::OnPointerDown() {
    if (!touchEnabled_) return;
    // The distance is 5% of the screen per axis: 54 pixels sideways on a 1080-wide screen, 96
    // upward on a 1920-high one.
    InputThreshold::Set(0.05f, [this](engine::Vector2 s, engine::Vector2 o) { OnSwipe(s, o); });
    Animate("TouchDown");
    touched = true;
}

void Tile::OnPointerUp() {
    if (!touchEnabled_) return;
    InputThreshold::Unset();
    if (!swiping) Animate("TouchUp");
    swiping = false;
}

void Tile::OnClick() {
    if (onClick) onClick(x, y);
}

// Touch is checked again because the tile may have been frozen or locked since the press. The
// watch is already disarmed here, so a refused swipe needs a new press.
void Tile::OnSwipe(engine::Vector2, engine::Vector2 offset) {
    if (!touchEnabled_) return;
    if (currentPlayer && currentPlayer() != 0) return;
    if (onSwipe) onSwipe(x, y, SwipeDirection(offset));
}

// Each sector includes its lower bound: 45 is Right, 135 Bottom, 225 Left and 315 Top. Top wraps
// around zero and so needs two ranges.
Board::Directions SwipeDirection(engine::Vector2 offset) {
    const float a = Haldo::Utils::Angle360(offset.x, offset.y);
    if ((a >= 315 && a <= 360) || (a >= 0 && a < 45)) return Board::Directions::Top;
    if (a >= 45 && a < 135) return Board::Directions::Right;
    if (a >= 135 && a < 225) return Board::Directions::Bottom;
    return Board::Directions::Left;
}

engine::Vector2 InputThreshold::InputPosition(engine::Vector2 p) {
    const float w = static_cast<float>(engine::Screen::Width());
    const float h = static_cast<float>(engine::Screen::Height());
    // A screen without a size gives 0 rather than a division by zero.
    return {w > 0 ? p.x / w : 0, h > 0 ? p.y / h : 0};
}

// There is a single watch, so arming it replaces the one before. The threshold is stored squared,
// 0.05 as 0.0025, which spares Update a square root.
void InputThreshold::Set(float t, InputThresholdAction a) {
    update = true;
    initialPosition = InputPosition(engine::Input::PointerPosition());
    threshold = t * t;
    action = [a = std::move(a)](engine::Vector2 s, engine::Vector2 o) {
        // Disarming comes before the call so that the action may arm a new watch without having it
        // cancelled afterwards.
        Unset();
        if (a) a(s, o);
    };
}

// Has to run every frame while armed. At 0.05, an offset of (0.03, 0.03) sums to 0.0018 and waits;
// (0.04, 0.04) sums to 0.0032 and fires.
void InputThreshold::Update() {
    if (!update) return;
    const engine::Vector2 now = InputPosition(engine::Input::PointerPosition());
    const engine::Vector2 offset = now - initialPosition;
    if (offset.x * offset.x + offset.y * offset.y >= threshold) {
        // Calling a copy keeps the running function alive even if it calls Set, which overwrites
        // the stored action.
        auto chain = action;  // the chain disarms the watch first
        if (chain) chain(initialPosition, offset);
    }
}

void InputThreshold::Unset() {
    update = false;
}
