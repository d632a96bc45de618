/*
 * Runs callbacks after a wait, maps points between world, canvas and screen, and holds run-once
 * actions. The routines need a component to drive them; DoVoidAfter gets one from the installed
 * host function. The conversions use sizes that start at zero, so Initialize must run before them.
 */
#include "framework/Haldo.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/Screen.h"
#include "engine/Time.h"
#include "framework/Trace.h"

namespace Haldo {
namespace {

std::mutex g_hostMutex;
std::function<engine::Component*()> g_voidHost;

}  // namespace

engine::Routine Utils::DoAfter(float time, std::function<void()> callback) {
    co_await engine::WaitForSeconds(time);
    if (callback) callback();
}

engine::Routine Utils::DoAfter(std::shared_ptr<RefBool> refBool, std::function<void()> callback) {
    while (refBool && refBool->value) co_await engine::NextFrame();
    if (callback) callback();
}

engine::Routine Utils::DoAfter(engine::Routine routine, std::function<void()> callback) {
    co_await std::move(routine);
    if (callback) callback();
}

engine::Routine Utils::Animate(float delay, float time, AnimationVoid callback) {
    co_await engine::WaitForSeconds(delay);
    if (time < 0) time = 0;
    float t = 0;
    for (;;) {
        // Progress already includes one frame at the first call: with time 0.5 and frames of 0.25
        // s the calls get 0.5, then 1.
        t = time > 0 ? std::min(t + engine::Time::DeltaTime() / time, 1.0f) : 1.0f;
        if (callback) callback(t);
        co_await engine::NextFrame();
        if (t >= 1.0f) break;
    }
}

void Utils::DoVoidAfter(float time, std::function<void()> callback) {
    std::function<engine::Component*()> host;
    {
        // Only the copy is made under the lock; the host runs outside it and may call
        // SetDoVoidAfterHost.
        std::lock_guard lock(g_hostMutex);
        host = g_voidHost;
    }
    engine::Component* c = host ? host() : nullptr;
    if (!c) {
        Trace::LogWarning("Haldo: DoVoidAfter without a duel controller; the callback is dropped");
        return;
    }
    c->StartCoroutine(DoAfter(time, std::move(callback)));
}

void Utils::SetDoVoidAfterHost(std::function<engine::Component*()> host) {
    std::lock_guard lock(g_hostMutex);
    g_voidHost = std::move(host);
}

void Utils::Initialize(float cameraAspect, float cameraOrthographicSize,
                       engine::Vector2 canvasRectSize) {
    aspectRatio = cameraAspect;
    ortographicSize = cameraOrthographicSize;
    // The orthographic size is half the height: aspect 0.5 and size 5 give a world of 5 by 10.
    wordlSize = {2 * aspectRatio * ortographicSize, 2 * ortographicSize};
    canvasSize = canvasRectSize;
}

engine::Vector2 Utils::World2Canvas(engine::Vector2 p) {
    // The world origin lands at the canvas centre: x 2.5 in a world 10 wide is 750 on a canvas
    // 1000 wide.
    return {(p.x / wordlSize.x + 0.5f) * canvasSize.x, (p.y / wordlSize.y + 0.5f) * canvasSize.y};
}

engine::Vector2 Utils::Canvas2World(engine::Vector2 p) {
    return {(p.x / canvasSize.x - 0.5f) * wordlSize.x, (p.y / canvasSize.y - 0.5f) * wordlSize.y};
}

engine::Vector2 Utils::Canvas2WorldSize(engine::Vector2 s) {
    // No half offset, since a size has no origin.
    return {s.x / canvasSize.x * wordlSize.x, s.y / canvasSize.y * wordlSize.y};
}

engine::Vector2 Utils::InputPosition(engine::Vector2 p) {
    return {p.x / static_cast<float>(engine::Screen::Width()) * canvasSize.x,
            p.y / static_cast<float>(engine::Screen::Height()) * canvasSize.y};
}

float Utils::Angle360(float x, float y) {
    // Swapped arguments measure from the y axis: (1, 0) gives 90, (-1, 0) gives -90 and then 270.
    float degrees = std::atan2(x, y) * (180.0f / 3.1415927f);
    if (degrees < 0) degrees += 360.0f;
    return degrees;
}

engine::Vector2 Utils::Rotate(engine::Vector2 v, float degrees) {
    // Negated because the matrix below turns counterclockwise: (0, 1) by 90 becomes (1, 0).
    float r = -degrees * 0.017453292f;
    return {std::cos(r) * v.x - std::sin(r) * v.y, std::sin(r) * v.x + std::cos(r) * v.y};
}

void Block::Set(std::function<void()> newAction) {
    action = std::move(newAction);
    armed_ = true;
}

void Block::Action() {
    if (!armed_) return;
    armed_ = false;  // disarmed first: an action that calls Action() again does not loop
    // Runs from a copy, so the action may call Set without destroying the function being executed.
    auto run = action;
    if (run) run();
}

}  // namespace Haldo
