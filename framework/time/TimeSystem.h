#pragma once

// Module "TimeSystem": pooled countdown timers, clock ticks and waits on the
// frame loop, and the online clock read from a web server's "date" header.
//
//   uint32_t id = TimeSystem::i()->StartTimerWithID(3.0f, nullptr, [](Timer& t) { ... });
//   TimeSystem::i()->PauseTimerWithID(id, true);
//   TimeSystem::OnTimerUpdate.push_back(...);      // see TickHandlers
//   TimeSystem::GetOnlineTime([](DateTime_Online t, TimeType type) { ... }, false);
//   TimeSystem::i()->WaitFor(1.5f, [] { ... });
//
// Timers count scaled game time. A timer's callback receives the timer already
// reset (id 0, no context). Ticks fall on the device clock's period boundaries,
// at most one per frame, and keep coming after the clock is set back. One
// online-time request runs at a time; a "date" answer more than a year from the
// device clock is refused ("date_extraction").

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"
#include "framework/time/DateTime.h"
#include "framework/time/TimeRecords.h"

enum class TimeSystemUpdatePeriodEnum {
    EveryFrame = 0,
    EverySecond = 1,
    EveryMinute = 2,
    EveryHour = 3
};

struct TimeSystemSettings {
    static constexpr const char* RESOURCE_NAME = "TimeSystemSettings";

    TimeSystemUpdatePeriodEnum TimerUpdate = TimeSystemUpdatePeriodEnum::EverySecond;
    float OnlineTime_TimeOut = 5;
    // Any HTTP server whose answers carry a standard "date" header; empty: the
    // device clock is used and no request is made. The environment variable
    // "GAME_ONLINE_TIME_URL" replaces it (ApplyEnvironment).
    std::string OnlineTime_Url;

    void ApplyEnvironment();
};

void to_json(nlohmann::ordered_json& j, const TimeSystemSettings& s);
void from_json(const nlohmann::ordered_json& j, TimeSystemSettings& s);

class Timer {
  public:
    static constexpr float IDLE_WAIT = 3.40282347e+38f;

    uint32_t idTimer = 0;
    float _waitTime = IDLE_WAIT;
    float _currentTime = 0;
    bool isActive = false;
    std::function<void(Timer&)> callback;

    void StartTimer(float waitValue, bool _isActive, uint32_t timerID, bool cannotBePaused);
    // Resets the timer, then calls the given callback with it.
    void StopTimer(const std::function<void(Timer&)>& stopCallback);
    void PauseTimer(bool isPaused);
    // Adds the frame's scaled time; expires (reset, then the old callback) at the wait.
    void UpdateTimer(float deltaTime);
    void Destroy();
    void SetContext(std::any context) { Context = std::move(context); }
    void SetTimerActionCallback(std::function<void(Timer&)> fn) { callback = std::move(fn); }
    uint32_t GetTimerID() const { return idTimer; }
    float GetCurrentTime() const { return _currentTime; }
    float GetWaittingTimer() const { return _waitTime; }

    bool CannotBePaused = false;
    std::any Context;

    bool IsIdle() const { return !isActive && _waitTime == IDLE_WAIT; }
    void Reset();
};

using TimerUpdateHandler = std::function<void(DateTime)>;
using TimerOnlineUpdateHandler = std::function<void(DateTime_Online)>;

// Subscribers add and remove themselves by the id Add answers.
template <class Fn>
class TickHandlers {
  public:
    int Add(Fn fn) {
        handlers_.emplace_back(nextId_, std::move(fn));
        return nextId_++;
    }
    void Remove(int id) {
        std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
    }
    bool Empty() const { return handlers_.empty(); }
    void Clear() { handlers_.clear(); }
    template <class... Args>
    void Invoke(const Args&... args) const {
        const auto snapshot = handlers_;
        for (const auto& [id, fn] : snapshot)
            if (fn) fn(args...);
    }

  private:
    std::vector<std::pair<int, Fn>> handlers_;
    int nextId_ = 1;
};

class TimeSystem : public engine::ComponentT<TimeSystem> {
  public:
    using OnlineCallback = std::function<void(DateTime_Online, TimeType)>;
    static constexpr size_t POOL_SIZE = 100;

    // The stored service, else the first one among the loaded scene objects.
    static TimeSystem* i();
    static TimeSystem* instance() { return i(); }

    static inline TickHandlers<TimerUpdateHandler> OnTimerUpdate;
    static inline TickHandlers<TimerOnlineUpdateHandler> OnTimerOnlineUpdate;

    static inline DateTime GameStartedAt;
    static inline DateTime FirstTickAt;
    static inline DateTime LastTickTime;

    static inline bool onlineOffsetsUpdated = false;
    static inline std::optional<TimeSpan> gmtOffset;
    static inline std::optional<TimeSpan> localOffset;
    static TimeSpan GMTOffset();
    static TimeSpan LocalOffset();

    TimeSystem();
    TimeSystem(const TimeSystem& other);

    void Initialize(const TimeSystemSettings& settings);
    const TimeSystemSettings& Settings() const { return settings_; }
    TimeSystemUpdatePeriodEnum UpdatePeriod() const { return settings_.TimerUpdate; }

    uint32_t StartTimerWithID(float waitValue, std::any context,
                              std::function<void(Timer&)> callback);
    void StopTimerWithID(uint32_t timerID, const std::function<void(Timer&)>& callback);
    void PauseTimerWithID(uint32_t timerID, bool isPaused);
    void PauseAllTimers(bool isPaused);
    void StopAllTimers();
    void DestroyAndCleanUp();
    Timer& GetTimer();
    Timer* GetTimerWithID(uint32_t timerID);
    size_t PoolSize() const { return timers_.size(); }
    uint32_t LastIssuedId() const { return lastId_; }

    engine::Coroutine WaitFor(float time, std::function<void()> action);

    static DateTime ClampDateTimeTo(DateTime convert, TimeSystemUpdatePeriodEnum period);

    // Online clock.
    static void GetOnlineTime(OnlineCallback callback, bool ForceUpdate);
    static engine::Task<std::pair<DateTime_Online, TimeType>> GetOnlineTimeAsync(bool ForceUpdate);
    static engine::Task<DateTime_Online> GetDateTimeOnlineAsync(bool ForceUpdate);
    // What GetDateTimeOnlineAsync(false) would answer, when it can answer at once: now plus the
    // offsets once they are known, the device time when no request can be made (no address,
    // no network); nothing while it would have to wait for a request.
    static std::optional<DateTime_Online> OnlineTimeNow();
    static engine::Task<std::pair<DateTime_Online, TimeType>> GetNistTimeAsync();
    void getNistTime(OnlineCallback callback);
    static void UpdateTimeSpanOffsets(DateTime gmt, DateTime local);
    static TimeState CreateFakeGMTTime(std::optional<TimeSpan> otherOffset = std::nullopt);

    // All three times the device time.
    static DateTime_Online DeviceRecord();
    // Device time plus the measured offsets.
    static DateTime_Online OnlineDerivedRecord();
    // The address of the online-time server (the settings of the stored service).
    static std::string OnlineTimeUrl();

    static constexpr const char* WARNING_PREFIX =
        "TimeSystem: Warning when reaching Online Time, device might be offline, using local time. "
        "ERROR => ";

    // Forgets the static state (a fresh run in tests).
    static void ResetStaticState();

    void Awake() override;
    void Update() override;
    void OnApplicationFocus(bool focused) override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    engine::Routine TickRoutine();
    engine::Routine RequestRoutine();
    bool TickDue(DateTime now) const;
    void BuildPool();
    void FinishRequest(const DateTime_Online& record, TimeType type);

    // One online-time request at a time; later askers wait for its answer.
    bool requesting_ = false;
    std::vector<OnlineCallback> waiting_;

    static inline engine::Weak<TimeSystem> stored_;
    static inline std::optional<TimeSystemSettings> storedSettings_;
    TimeSystemSettings settings_;
    std::vector<std::unique_ptr<Timer>> timers_;
    uint32_t lastId_ = 0;
};

// The module's initializer: "TimeSystem", symbol "VM_TMS", not required.
void RegisterTimeModules();
