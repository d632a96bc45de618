#pragma once

// The view of one board cell on the match screen, and the drag watcher that
// turns a press-and-drag on a tile into exactly one swipe.
//
//   Tile::Initialize(1.f / 7, 1.f / 7);            // cell share of the board, once per board
//   auto tile = std::make_unique<Tile>();
//   tile->Initialize(engine::Instantiate(tileTemplate, boardParent), x, y, value);
//   tile->SetPosition(x, y - 7, true);               // drawn seven rows above its cell
//   tile->SetPosition(x, y, false);                  // its cell; the fall moves the view
//   tile->InterpolatePosition(0.5f);                 // half way from the last cell
//
// A view is a tree made from the screen's tile template: the root carries the
// rect, the animator, the animator hooks, the button and the pointer trigger;
// "Icon/BaseIcon" shows the colour or special tile, "Icon/Basket", "Icon/Ice",
// "Icon/Jail" (".../Pineapple", ".../Key"), "Icon/Sun" (".../Box", ".../Aspas",
// ".../Sun") and "Icon/Sausages" (".../1" to ".../5", ".../Text") the obstacles.

#include <functional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "match3/board/Board.h"

class MatchAnimatorEvents;

class Tile {
  public:
    static constexpr const char* NORMAL_ACTION = "NORMAL";

    std::string name;
    bool canFall = true;
    bool hasToFadeOut = true;
    engine::GameObject* gameObject = nullptr;
    int x = 0, y = 0;
    int lastx = 0, lasty = 0;
    int value = 0;
    std::string action = NORMAL_ACTION;
    engine::RectTransform* rectTransform = nullptr;
    engine::Image* image = nullptr;
    engine::Animator* animator = nullptr;
    MatchAnimatorEvents* animatorEvents = nullptr;
    engine::Button* button = nullptr;
    engine::EventTrigger* eventTrigger = nullptr;
    std::vector<engine::ColorEffect*> shaders;
    static inline float percentWidth = 0;
    static inline float percentHeight = 0;
    bool touched = false;
    bool swiping = false;
    bool isKey = false;
    std::string keyPosition;
    int acumulatorValue = 0;
    bool acumulatorChanged = false;

    // What the tile calls on the match screen (the screen sets them).
    static inline std::function<void(int, int)> onClick;
    static inline std::function<void(int, int, Board::Directions)> onSwipe;
    // Whose turn it is (0 the local player).
    static inline std::function<int()> currentPlayer;
    // Sprites by cell (the screen's GetSpriteFor / GetTransformSpriteFor).
    static inline std::function<engine::SpritePtr(int)> spriteFor;
    static inline std::function<engine::SpritePtr(int, Board::Transforms)> transformSpriteFor;

    static void Initialize(float percentWidth, float percentHeight);
    void Initialize(engine::GameObject* view, int x, int y, int value);

    void SetPosition(int x, int y, bool changeTransform);
    void FlushPosition();
    void InterpolatePosition(float t);
    float PercentPositionX() const { return percentX_; }
    float PercentPositionY() const { return percentY_; }
    void SetPivot(engine::Vector2 pivot) { rectTransform->SetPivot(pivot); }
    engine::Vector2 GetDimensions() const { return rectTransform->GetSize(); }
    engine::Vector2 GetScale() const {
        return {rectTransform->localScale.x, rectTransform->localScale.y};
    }
    void Enable();
    void Disable();

    void UpdateSprite(bool forzeNormal);
    engine::SpritePtr GetSprite() const { return image ? image->sprite : nullptr; }
    void SetSaturation(float saturation);
    float Saturation() const { return saturation_; }
    void Reset();
    void SetNormal();
    void SetExtraPoints();
    void SetFrozen();
    void SetLocked(bool isKey, const std::string& keyPosition);
    void SetBox();
    void SetSun();
    void SetAcumulator();
    void SetAcumulatorValue(int value);
    bool TouchEnabled() const { return touchEnabled_; }

    void Animate(const std::string& state);
    // Routines on the view's host (the screen): the state after frames or seconds.
    engine::Routine AnimateAfterFrames(std::string state, int waitFrames);
    engine::Routine AnimateAfterSeconds(std::string state, float waitSeconds);
    void SetAnimatorCallback(std::function<void()> callback);
    // The state last played on the tile (tests and the state dump).
    const std::string& LastState() const { return lastState_; }

    // Input, wired by Initialize.
    void OnPointerDown();
    void OnPointerUp();
    void OnClick();
    void OnSwipe(engine::Vector2 start, engine::Vector2 offset);

  private:
    void Layer(const char* path, bool on);
    void ApplyPercent(float px, float py);
    bool touchEnabled_ = true;
    float percentX_ = 0, percentY_ = 0;
    float saturation_ = 100;
    std::string lastState_;
};

// The one drag watch of the game: armed on a press, it fires its action once
// on the first frame the pointer has moved the threshold (in screen fractions
// per axis, compared squared, inclusive) away from where it was armed.
class InputThreshold {
  public:
    using InputThresholdAction = std::function<void(engine::Vector2 start, engine::Vector2 offset)>;
    static inline engine::Vector2 initialPosition{};
    static inline float threshold = 0;
    static inline InputThresholdAction action;
    static inline bool update = false;

    static void Set(float threshold, InputThresholdAction action);
    static void Update();
    static void Unset();
    // A pointer position (pixels, y up) in screen fractions.
    static engine::Vector2 InputPosition(engine::Vector2 pixels);
};

// The swipe direction of a drag offset (screen fractions): the sector table
// over Angle360 (0 up, clockwise).
Board::Directions SwipeDirection(engine::Vector2 offset);
