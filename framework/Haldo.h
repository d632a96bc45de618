#pragma once

// Waiting and animation routines for frame-driven code, canvas/world conversions and a
// run-once action holder.
//
//   auto busy = std::make_shared<Haldo::Utils::RefBool>();      // value true
//   host->StartCoroutine(Haldo::Utils::DoAfter(busy, [] { Go(); }));
//   busy->value = false;                                        // Go() runs at the next check
//   host->StartCoroutine(Haldo::Utils::Animate(0, 0.5f, [](float t) { Fade(t); }));
//   Haldo::Utils::DoVoidAfter(1.5f, [] { ... });                // hosted by the duel controller
//
//   auto* block = go->AddComponent<Haldo::Block>();
//   block->Set([] { OpenOnce(); });
//   block->Action();   // runs OpenOnce; later calls do nothing until the next Set

#include <functional>
#include <memory>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"

namespace Haldo {

class Utils {
  public:
    struct RefBool {
        bool value = true;
    };
    using AnimationVoid = std::function<void(float progress)>;

    // Waits `time` seconds of game time, then calls `callback`.
    static engine::Routine DoAfter(float time, std::function<void()> callback);
    // Checks at once and then once per frame; calls `callback` at the first check that finds
    // the flag false.
    static engine::Routine DoAfter(std::shared_ptr<RefBool> refBool,
                                   std::function<void()> callback);
    // Runs `routine` to its end, then calls `callback`.
    static engine::Routine DoAfter(engine::Routine routine, std::function<void()> callback);
    // Waits `delay` seconds, then each frame calls callback(t) with t growing by frame time / time
    // up to 1 (a single call with 1 when time <= 0), and ends the frame after the call with 1.
    static engine::Routine Animate(float delay, float time, AnimationVoid callback);

    // DoAfter(time, callback) on the duel controller, so it stops when the match scene goes. The
    // controller installs itself as host; without a host the callback is dropped with a warning.
    static void DoVoidAfter(float time, std::function<void()> callback);
    static void SetDoVoidAfterHost(std::function<engine::Component*()> host);

    // Caches the camera's aspect ratio and orthographic half-height and the canvas size.
    static void Initialize(float cameraAspect, float cameraOrthographicSize,
                           engine::Vector2 canvasRectSize);
    static engine::Vector2 World2Canvas(engine::Vector2 p);
    static engine::Vector2 Canvas2World(engine::Vector2 p);
    static engine::Vector2 Canvas2WorldSize(engine::Vector2 s);
    // A screen point in canvas units.
    static engine::Vector2 InputPosition(engine::Vector2 p);

    // atan2(x, y) in degrees in [0, 360): 0 points up, angles grow clockwise.
    static float Angle360(float x, float y);
    // v rotated clockwise by `degrees`.
    static engine::Vector2 Rotate(engine::Vector2 v, float degrees);

    static inline float aspectRatio = 0;
    static inline float ortographicSize = 0;
    static inline engine::Vector2 wordlSize{};
    static inline engine::Vector2 canvasSize{};
};

class Block : public engine::ComponentT<Block> {
  public:
    std::function<void()> action;
    // Arms the holder with `newAction`.
    void Set(std::function<void()> newAction);
    // Runs the stored action the first time after a Set, nothing afterwards.
    void Action();

  private:
    bool armed_ = false;
};

}  // namespace Haldo
