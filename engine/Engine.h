#pragma once

// The frame loop. One engine::Engine exists at a time; it owns every scene, object and routine
// and tears them down when destroyed.
//
//   engine::Engine engine;                 // headless: no window, 1/60 s per frame
//   engine::GameObject::Create("Board")->AddComponent<Board>();
//   engine.RunFrames(60);                  // one second of game time, as fast as it goes
//
// Frame order:
//   1. Input: the backend polls its events, scripted input for this frame is applied.
//   2. PointerEvents hooks (pointer-event dispatch).
//   3. Update: Start for components not yet started, then Update (creation order).
//   4. Routines resume (start order).
//   5. LateUpdate (creation order).
//   6. Animation hooks (animator advance).
//   7. Layout hooks (layout rebuild).
//   8. Render hooks (only when a render target exists: the window, or a screenshot).
//   9. End-of-frame routines.
//  10. Deferred destroys, then the scene step (pending loads and unloads).
//  11. The main-thread queue is drained: work posted by other threads runs here, after the
//      frame's objects have settled; what it creates starts next frame.
// Hooks of a phase run in (order, registration) order; for Update, Routines, LateUpdate and
// EndOfFrame they run after the engine's own work of that phase.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

enum class FramePhase {
    Input,
    PointerEvents,
    Update,
    Routines,
    LateUpdate,
    Animation,
    Layout,
    Render,
    EndOfFrame,
    Destroy,
    MainThread,
};

// What the frame loop runs on: a window, or nothing (headless).
class Backend {
  public:
    virtual ~Backend() = default;
    virtual bool Headless() const = 0;
    // Pumps platform events into engine::Input.
    virtual void PollEvents() {}
    // Unscaled seconds of the frame about to run.
    virtual double FrameDelta() = 0;
    // True when render hooks should run this frame; BeginRender/EndRender wrap them.
    virtual bool CanRender() const { return false; }
    virtual void BeginRender() {}
    virtual void EndRender() {}
    // Called after each frame of Engine::Run to hold the target frame rate.
    virtual void WaitForNextFrame(int targetFrameRate) { (void)targetFrameRate; }
};

// No window: a fixed step of 1/60 s, no rendering.
// Realtime: each frame still counts 1/60 s, but Engine::Run holds the frames to
// that pace of wall-clock time (code that compares wall-clock moments).
class HeadlessBackend : public Backend {
  public:
    explicit HeadlessBackend(bool realtime = false) : realtime_(realtime) {}
    bool Headless() const override { return true; }
    double FrameDelta() override { return 1.0 / 60.0; }
    void WaitForNextFrame(int targetFrameRate) override;
    bool Realtime() const { return realtime_; }

  private:
    bool realtime_ = false;
    std::chrono::steady_clock::time_point next_{};
};

class Engine {
  public:
    // Null backend: headless.
    explicit Engine(std::unique_ptr<Backend> backend = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Aborts with a message when no engine exists.
    static Engine& Current();
    static Engine* TryCurrent();

    void RunFrame();
    void RunFrames(int count);
    // Runs frames until Application::Quit is called or maxFrames (< 0: no limit) have run.
    // Then sends OnApplicationQuit. Returns the number of frames run.
    long Run(long maxFrames = -1);

    bool Headless() const { return backend_->Headless(); }
    Backend& GetBackend() { return *backend_; }
    void SetBackend(std::unique_ptr<Backend> backend);
    bool InFrame() const { return inFrame_; }
    FramePhase CurrentPhase() const { return phase_; }
    // Headless engines run frame-locked (see MainThreadQueue): a frame waits at most this
    // long for work handed over before it, then logs and goes on.
    void SetWorkWaitLimit(double seconds) { workWaitLimit_ = seconds; }

    // Adds a callback to a frame phase; returns its id for RemovePhaseHook.
    int AddPhaseHook(FramePhase phase, std::function<void()> fn, int order = 0);
    void RemovePhaseHook(int id);
    // Runs the render hooks now, outside a frame or in its end-of-frame phase (the frame's
    // drawing is over), on whatever target the caller set up (a screenshot at the end of a run,
    // a capture at the end of a frame). The backend's own render target is not touched. Ignored
    // in the other phases of a frame.
    void RenderNow();

    // Sends OnApplicationPause / OnApplicationFocus / OnApplicationQuit to every component
    // of a loaded scene, in creation order.
    void SendApplicationPause(bool paused);
    void SendApplicationFocus(bool focused);
    void SendApplicationQuit();

  private:
    struct Hook {
        int id;
        FramePhase phase;
        int order;
        std::function<void()> fn;
    };
    void RunHooks(FramePhase phase);
    void RunUpdates();
    void RunLateUpdates();
    void Teardown();

    std::unique_ptr<Backend> backend_;
    std::vector<Hook> hooks_;
    int nextHookId_ = 1;
    bool inFrame_ = false;
    bool quitSent_ = false;
    FramePhase phase_ = FramePhase::Input;
    double workWaitLimit_ = 10;
};

}  // namespace engine
