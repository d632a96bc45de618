/*
 * Runs pooled countdown timers, a periodic clock tick and a clock corrected by a web server's date
 * header. Update advances the active timers each frame, while TickRoutine waits for the next
 * period and raises the tick events. Online time is kept as two offsets from the device clock, so
 * once they are known later questions need no request. A failed request answers with device time
 * and leaves the offsets alone. Initialize must store the settings before the first request and
 * tick, and the module at the end calls it once the settings load has answered.
 */
#include "framework/time/TimeSystem.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "engine/Application.h"
#include "engine/Routine.h"
#include "engine/Time.h"
#include "engine/WebRequest.h"
#include "framework/JsonNumber.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"

// ---- settings -------------------------------------------------------------------

void to_json(nlohmann::ordered_json& j, const TimeSystemSettings& s) {
    j = nlohmann::ordered_json{{"TimerUpdate", static_cast<int>(s.TimerUpdate)},
                               {"OnlineTime_TimeOut", s.OnlineTime_TimeOut},
                               {"OnlineTime_Url", s.OnlineTime_Url}};
}

void from_json(const nlohmann::ordered_json& j, TimeSystemSettings& s) {
    // Fields that are missing or of the wrong type keep their present values, so s should come in
    // holding its defaults.
    if (!j.is_object()) return;
    int period = 0;
    // The clamp keeps the cast inside 0 to 3: a stored 7 becomes 3 and -1 becomes 0.
    if (auto it = j.find("TimerUpdate"); it != j.end() && JsonNumberTo(*it, period))
        s.TimerUpdate = static_cast<TimeSystemUpdatePeriodEnum>(std::clamp(period, 0, 3));
    if (auto it = j.find("OnlineTime_TimeOut"); it != j.end())
        JsonNumberTo(*it, s.OnlineTime_TimeOut);
    if (auto it = j.find("OnlineTime_Url"); it != j.end() && it->is_string())
        s.OnlineTime_Url = it->get<std::string>();
}

void TimeSystemSettings::ApplyEnvironment() {
    // An empty variable counts as unset, so it cannot switch the online clock off.
    if (const char* url = std::getenv("GAME_ONLINE_TIME_URL"); url && *url) OnlineTime_Url = url;
}

// ---- Timer ----------------------------------------------------------------------

void Timer::Reset() {
    CannotBePaused = false;
    isActive = false;
    idTimer = 0;
    _waitTime = IDLE_WAIT;
    _currentTime = 0;
    callback = nullptr;
    Context.reset();
}

// Leaves callback and Context alone, so both can be set before the start, as StartTimerWithID
// does.
void Timer::StartTimer(float waitValue, bool _isActive, uint32_t timerID, bool cannotBePaused) {
    _waitTime = waitValue;
    isActive = _isActive;
    idTimer = timerID;
    CannotBePaused = cannotBePaused;
    _currentTime = 0;
}

// The expiry callback is dropped without being called. Resetting before stopCallback lets that
// function start the same timer again without the new run being wiped.
void Timer::StopTimer(const std::function<void(Timer&)>& stopCallback) {
    Reset();
    if (stopCallback) stopCallback(*this);
}

// Elapsed time is kept while paused. The IDLE_WAIT test stops a resume from activating an empty
// slot, which matters because PauseAllTimers visits the whole pool.
void Timer::PauseTimer(bool isPaused) {
    if (CannotBePaused) return;
    if (isPaused)
        isActive = false;
    else if (_waitTime != IDLE_WAIT)
        isActive = true;
}

void Timer::UpdateTimer(float deltaTime) {
    _currentTime += deltaTime;
    // With a wait of 1.0 and frames of 0.4 the timer fires on the third frame, at 1.2; the extra
    // 0.2 is not carried over.
    if (_waitTime <= _currentTime) {
        // Moved out first because Reset clears callback. Calling it after Reset lets it reuse this
        // timer for a new run.
        auto expired = std::move(callback);
        Reset();
        if (expired) expired(*this);
    }
}

void Timer::Destroy() {
    callback = nullptr;
    Context.reset();
}

// ---- TimeSystem: pool -------------------------------------------------------------

TimeSystem* TimeSystem::i() {
    if (auto* t = stored_.Get()) return t;
    // Reached before any Awake has registered a service, or after the registered one is gone. The
    // result can still be null, so callers must check it.
    stored_ = engine::FindObjectOfType<TimeSystem>();
    return stored_.Get();
}

TimeSystem::TimeSystem() {
    BuildPool();
}

// Copies the settings but builds a new pool: the timers are uniquely owned, and running ones stay
// with the source object.
TimeSystem::TimeSystem(const TimeSystem& other)
    : engine::ComponentT<TimeSystem>(other), settings_(other.settings_) {
    BuildPool();
}

void TimeSystem::BuildPool() {
    timers_.clear();
    timers_.reserve(POOL_SIZE);
    for (size_t n = 0; n < POOL_SIZE; ++n) timers_.push_back(std::make_unique<Timer>());
}

void TimeSystem::Awake() {
    // The first live service wins; a second one does not replace it.
    if (!stored_.Get()) stored_ = this;
}

void TimeSystem::OnDestroy() {
    // The check keeps a duplicate's destruction from unregistering the service in use.
    if (stored_.Get() == this) stored_.Reset();
}

// Does not mark the slot as taken, so a second call before StartTimer can return the same one.
// When no slot is idle the pool grows by one.
Timer& TimeSystem::GetTimer() {
    for (auto& t : timers_)
        if (t->IsIdle()) return *t;
    timers_.push_back(std::make_unique<Timer>());
    return *timers_.back();
}

// Expired and stopped timers have id 0 again, so an old id gives null and the stop and pause calls
// built on this do nothing.
Timer* TimeSystem::GetTimerWithID(uint32_t timerID) {
    if (timerID == 0) return nullptr;
    for (auto& t : timers_)
        if (t->idTimer == timerID) return t.get();
    return nullptr;
}

uint32_t TimeSystem::StartTimerWithID(float waitValue, std::any context,
                                      std::function<void(Timer&)> callback) {
    Timer& timer = GetTimer();
    timer.SetTimerActionCallback(std::move(callback));
    timer.SetContext(std::move(context));
    // The id is raised before use: after DestroyAndCleanUp sets lastId_ to 0, the next timer gets
    // 1, keeping 0 free for empty slots.
    timer.StartTimer(waitValue, true, ++lastId_, false);
    return lastId_;
}

void TimeSystem::StopTimerWithID(uint32_t timerID, const std::function<void(Timer&)>& callback) {
    if (Timer* t = GetTimerWithID(timerID)) t->StopTimer(callback);
}

void TimeSystem::PauseTimerWithID(uint32_t timerID, bool isPaused) {
    if (Timer* t = GetTimerWithID(timerID)) t->PauseTimer(isPaused);
}

// Timers marked CannotBePaused keep running. Resuming also wakes timers that were paused one by
// one through PauseTimerWithID.
void TimeSystem::PauseAllTimers(bool isPaused) {
    for (auto& t : timers_) t->PauseTimer(isPaused);
}

// Neither expiry nor stop callbacks are called.
void TimeSystem::StopAllTimers() {
    for (auto& t : timers_) t->Reset();
}

// Ids count from 1 again afterwards, so ids kept from before must be discarded. The pool may stay
// empty, as GetTimer adds slots on demand.
void TimeSystem::DestroyAndCleanUp() {
    for (auto& t : timers_) t->Reset();
    timers_.clear();
    lastId_ = 0;
}

void TimeSystem::Update() {
    const float delta = engine::Time::DeltaTime();
    // Indexes, not iterators: a callback may start timers and grow the pool.
    for (size_t n = 0; n < timers_.size(); ++n) {
        // The reference survives pool growth because the vector holds pointers. A timer that a
        // callback starts in a later slot is already advanced by this frame's delta; one in an
        // earlier slot waits for the next frame.
        Timer& t = *timers_[n];
        if (t.isActive) t.UpdateTimer(delta);
    }
}

// Runs as a coroutine outside the timer pool, so PauseAllTimers and StopAllTimers do not affect
// it.
engine::Coroutine TimeSystem::WaitFor(float time, std::function<void()> action) {
    return StartCoroutine([time, action = std::move(action)]() -> engine::Routine {
        co_await engine::WaitForSeconds(time);
        if (action) action();
    });
}

// ---- clock ticks ------------------------------------------------------------------

DateTime TimeSystem::ClampDateTimeTo(DateTime convert, TimeSystemUpdatePeriodEnum period) {
    const int64_t ticks = convert.Ticks();
    // Parts below one millisecond stay, as the time is cut field by field.
    const int64_t subMs = ticks % TimeSpan::TicksPerMillisecond;
    int64_t cut = 0;
    switch (period) {
        case TimeSystemUpdatePeriodEnum::EveryFrame:
            return convert;
        case TimeSystemUpdatePeriodEnum::EverySecond:
            cut = ticks % TimeSpan::TicksPerSecond;
            break;
        case TimeSystemUpdatePeriodEnum::EveryMinute:
            cut = ticks % TimeSpan::TicksPerMinute;
            break;
        case TimeSystemUpdatePeriodEnum::EveryHour:
            cut = ticks % TimeSpan::TicksPerHour;
            break;
    }
    // At EverySecond, 12:34:56.7891234 has a cut of 7,891,234 ticks and a subMs of 1,234, giving
    // 12:34:56.0001234.
    return DateTime(ticks - cut + subMs, convert.Kind());
}

bool TimeSystem::TickDue(DateTime now) const {
    // A clock set back starts a new period at once.
    if (now < LastTickTime) return true;
    // LastTickTime is already cut to its period, so ticks follow the wall clock: a start at
    // 12:34:40 with EveryMinute is next due at about 12:35:00, not 12:35:40. A gap of several
    // periods gives one tick, not one for each.
    const TimeSpan elapsed = now - LastTickTime;
    switch (settings_.TimerUpdate) {
        case TimeSystemUpdatePeriodEnum::EveryFrame:
            return true;
        case TimeSystemUpdatePeriodEnum::EverySecond:
            return elapsed.Ticks >= TimeSpan::TicksPerSecond;
        case TimeSystemUpdatePeriodEnum::EveryMinute:
            return elapsed.Ticks >= TimeSpan::TicksPerMinute;
        case TimeSystemUpdatePeriodEnum::EveryHour:
            return elapsed.Ticks >= TimeSpan::TicksPerHour;
    }
    return false;
}

engine::Routine TimeSystem::TickRoutine() {
    for (;;) {
        co_await engine::WaitUntil([this] { return TickDue(DateTime::Now()); });
        const DateTime now = DateTime::Now();
        // Set before the events are raised, so listeners see the new value and the next wait
        // counts from it.
        LastTickTime = ClampDateTimeTo(now, settings_.TimerUpdate);
        OnTimerUpdate.Invoke(LastTickTime);
        // Held back until a server answer has set the offsets. These listeners get the uncut time,
        // unlike those of OnTimerUpdate.
        if (onlineOffsetsUpdated && !OnTimerOnlineUpdate.Empty())
            OnTimerOnlineUpdate.Invoke(
                DateTime_Online(now + GMTOffset(), now + LocalOffset(), now));
    }
}

void TimeSystem::Initialize(const TimeSystemSettings& settings) {
    onlineOffsetsUpdated = false;
    settings_ = settings;
    storedSettings_ = settings;
    GameStartedAt = DateTime::Now();
    // Must precede TickRoutine: from a LastTickTime of zero the first tick would be due at once.
    FirstTickAt = LastTickTime = ClampDateTimeTo(GameStartedAt, settings_.TimerUpdate);
    // Needs settings_ in place for the address. The null callback means only the offsets are
    // wanted.
    getNistTime(nullptr);
    StartCoroutine([this]() { return TickRoutine(); });
}

void TimeSystem::OnApplicationFocus(bool focused) {
    // The device clock may have been changed while the game was away, which would make the offsets
    // wrong. Known offsets stay in use until the new answer arrives.
    if (focused) getNistTime(nullptr);
}

void TimeSystem::DumpState(nlohmann::json& out) const {
    // Counts pool slots, idle ones included, not running timers.
    out["timers"] = timers_.size();
    out["lastId"] = lastId_;
    out["onlineOffsetsUpdated"] = onlineOffsetsUpdated;
}

// Drops listeners, offsets and the registered service. Timers belong to the instance and are not
// touched.
void TimeSystem::ResetStaticState() {
    OnTimerUpdate.Clear();
    OnTimerOnlineUpdate.Clear();
    onlineOffsetsUpdated = false;
    gmtOffset.reset();
    localOffset.reset();
    storedSettings_.reset();
    stored_.Reset();
    GameStartedAt = FirstTickAt = LastTickTime = DateTime();
}

// ---- online clock -----------------------------------------------------------------

TimeSpan TimeSystem::GMTOffset() {
    // An offset not yet known counts as zero, which makes online time equal to device time.
    if (!gmtOffset) gmtOffset = TimeSpan();
    return *gmtOffset;
}

TimeSpan TimeSystem::LocalOffset() {
    if (!localOffset) localOffset = TimeSpan();
    return *localOffset;
}

DateTime_Online TimeSystem::DeviceRecord() {
    const DateTime now = DateTime::Now();
    return DateTime_Online(now, now, now);
}

DateTime_Online TimeSystem::OnlineDerivedRecord() {
    const DateTime now = DateTime::Now();
    return DateTime_Online(now + GMTOffset(), now + LocalOffset(), now);
}

std::string TimeSystem::OnlineTimeUrl() {
    // Initialize fills storedSettings_; before that the defaults and the environment variable
    // decide, so the async calls work without a service.
    if (storedSettings_) return storedSettings_->OnlineTime_Url;
    TimeSystemSettings settings;
    settings.ApplyEnvironment();
    return settings.OnlineTime_Url;
}

// Each offset holds both clock error and zone difference. If the device shows 12:00 at UTC+2 and
// the server says 09:58 GMT, the offsets are -2:02 for GMT and -0:02 for local; when the device
// later shows 12:10, they give 10:08 and 12:08.
void TimeSystem::UpdateTimeSpanOffsets(DateTime gmt, DateTime local) {
    onlineOffsetsUpdated = true;
    const DateTime now = DateTime::Now();
    gmtOffset = gmt - now;
    localOffset = local - now;
}

// The extra span shifts all three times alike, the device time included. Without known offsets all
// three equal now plus that span.
TimeState TimeSystem::CreateFakeGMTTime(std::optional<TimeSpan> otherOffset) {
    const TimeSpan extra = otherOffset.value_or(TimeSpan());
    const DateTime now = DateTime::Now();
    return TimeState(now + (LocalOffset() + extra), now + (GMTOffset() + extra), now + extra);
}

namespace {

bool NetworkReachable() {
    return engine::Application::InternetReachability() != engine::NetworkReachability::NotReachable;
}

// The header as the GMT time (no stated zone) and as local time. An answer more
// than a year from the device clock is not a clock reading (a broken or hostile
// server): it is refused.
std::optional<std::pair<DateTime, DateTime>> ParseDateHeader(const std::string& header) {
    const auto gmt = DateTime::ParseHttpDate(header);
    if (!gmt) return std::nullopt;
    // Both sides are UTC ticks, so the device's zone plays no part. A gap of exactly 366 days is
    // still accepted.
    const int64_t apart = gmt->Ticks() - DateTime::UtcNow().Ticks();
    if (apart > TimeSpan::FromDays(366).Ticks || apart < -TimeSpan::FromDays(366).Ticks)
        return std::nullopt;
    return std::make_pair(*gmt, gmt->WithKind(DateTimeKind::Utc).ToLocalTime());
}

}  // namespace

// The callback may run inside this call, from known offsets or as a device fallback, or some
// frames later when a request is needed. Callers must cope with both.
void TimeSystem::GetOnlineTime(OnlineCallback callback, bool ForceUpdate) {
    if (ForceUpdate || !onlineOffsetsUpdated) {
        if (TimeSystem* service = i()) {
            service->getNistTime(std::move(callback));
        } else {
            Trace::LogWarning(std::string(WARNING_PREFIX) + "no time service");
            if (callback) callback(DeviceRecord(), TimeType::Offline);
        }
        return;
    }
    if (callback) callback(OnlineDerivedRecord(), TimeType::GMT);
}

void TimeSystem::getNistTime(OnlineCallback callback) {
    // No address set: the device clock, with no request.
    if (settings_.OnlineTime_Url.empty() || !NetworkReachable()) {
        if (callback) callback(DeviceRecord(), TimeType::Offline);
        return;
    }
    // Queued before the requesting_ check, so a caller arriving during a request is answered by
    // it.
    if (callback) waiting_.push_back(std::move(callback));
    if (requesting_) return;  // the running request answers this caller too
    // Set before the routine starts, because FinishRequest clears it; setting it later could undo
    // that and block further requests.
    requesting_ = true;
    StartCoroutine([this]() { return RequestRoutine(); });
}

void TimeSystem::FinishRequest(const DateTime_Online& record, TimeType type) {
    // The flag is cleared and the list moved out before any callback runs. A callback may then ask
    // again, which starts a new request and queues into the fresh list instead of the one being
    // walked.
    requesting_ = false;
    auto callbacks = std::move(waiting_);
    waiting_.clear();
    for (const auto& callback : callbacks)
        if (callback) callback(record, type);
}

engine::Routine TimeSystem::RequestRoutine() {
    const double timeout = settings_.OnlineTime_TimeOut;
    double elapsed = 0;
    std::string error;
    // The transfer is cancelled once the wait is over (or the service goes), so an
    // abandoned request never outlives its use.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    struct CancelOnExit {
        std::shared_ptr<std::atomic<bool>> flag;
        ~CancelOnExit() { *flag = true; }
    } cancelOnExit{cancel};
    engine::WebRequestOptions options;
    // Keeps the transfer's own limit beyond the loop's: a timeout of 5 gives 30 seconds, one of 20
    // gives 40.
    options.timeoutSeconds = std::max(30.0, timeout * 2);  // the wait below decides
    options.maxBodyBytes = 1u << 20;
    options.cancel = cancel;
    engine::Task<engine::WebResponse> request =
        engine::WebRequest::Get(settings_.OnlineTime_Url, options);
    // Waiting is measured in frame deltas and yields each frame, so the game keeps running
    // meanwhile.
    while (elapsed <= timeout && !request.IsDone()) {
        elapsed += engine::Time::DeltaTime();
        co_await engine::NextFrame();
    }
    // Tested first because the request may be unfinished, and then its result must not be read. An
    // answer that arrives in the frame that passes the limit also counts as a timeout.
    if (elapsed > timeout) error = "timeout";
    if (error.empty() && !request.Result().Ok()) error = "network";
    std::optional<std::pair<DateTime, DateTime>> times;
    if (error.empty()) {
        const std::string header = request.Result().Header("date");
        if (header.empty() || !(times = ParseDateHeader(header))) error = "date_extraction";
    }
    if (error.empty()) {
        // Offsets go in before the callbacks run, so a callback calling GetOnlineTime gets the new
        // time without another request. An empty error here guarantees that times is set.
        UpdateTimeSpanOffsets(times->first, times->second);
        FinishRequest(DateTime_Online(times->first, times->second), TimeType::GMT);
        co_return;
    }
    Trace::LogWarning(std::string(WARNING_PREFIX) + error);
    FinishRequest(DeviceRecord(), TimeType::Offline);
}

// Sends its own request without joining waiting_ or requesting_, so it can run beside
// RequestRoutine. Success updates the same shared offsets.
engine::Task<std::pair<DateTime_Online, TimeType>> TimeSystem::GetNistTimeAsync() {
    if (OnlineTimeUrl().empty()) co_return std::make_pair(DeviceRecord(), TimeType::Offline);
    engine::WebRequestOptions options;
    options.timeoutSeconds = 5;
    options.maxBodyBytes = 1u << 20;
    const engine::WebResponse response = co_await engine::WebRequest::Get(OnlineTimeUrl(), options);
    const std::string header = response.Header("date");
    if (response.error.empty() && !header.empty()) {
        if (auto times = ParseDateHeader(header)) {
            UpdateTimeSpanOffsets(times->first, times->second);
            co_return std::make_pair(DateTime_Online(times->first, times->second), TimeType::GMT);
        }
    }
    Trace::LogWarning(std::string(WARNING_PREFIX) +
                      (response.error.empty() ? "date_extraction" : response.error));
    co_return std::make_pair(DeviceRecord(), TimeType::Offline);
}

engine::Task<std::pair<DateTime_Online, TimeType>> TimeSystem::GetOnlineTimeAsync(
    bool ForceUpdate) {
    // Known offsets answer even without a network; reachability matters only when a request is
    // needed.
    if (!ForceUpdate && onlineOffsetsUpdated)
        co_return std::make_pair(OnlineDerivedRecord(), TimeType::GMT);
    if (NetworkReachable()) co_return co_await GetNistTimeAsync();
    co_return std::make_pair(DeviceRecord(), TimeType::Offline);
}

// Answers without waiting and starts no request. An empty result means that only a request can
// tell the time, so the caller should use one of the async calls.
std::optional<DateTime_Online> TimeSystem::OnlineTimeNow() {
    if (onlineOffsetsUpdated) return OnlineDerivedRecord();
    if (!NetworkReachable() || OnlineTimeUrl().empty()) return DeviceRecord();
    return std::nullopt;
}

engine::Task<DateTime_Online> TimeSystem::GetDateTimeOnlineAsync(bool ForceUpdate) {
    auto result = co_await GetOnlineTimeAsync(ForceUpdate);
    // The TimeType is dropped, so the caller cannot tell server time from the device fallback.
    co_return result.first;
}

// ---- module ------------------------------------------------------------------------

namespace {

class TimeSystemInitialize : public VelmorInitializerT<TimeSystemInitialize> {
  public:
    static constexpr const char* Name = "TimeSystem";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_TMS";
    static std::vector<std::string> Dependencies() { return {}; }

    void Initialize(VelmorInitParameters p) override {
        // Held weakly because the settings may arrive after the service object has gone.
        engine::Weak<TimeSystem> service = p.gameObject->AddComponent<TimeSystem>();
        p.ScriptableObjectLoaderHelper(
            TimeSystemSettings::RESOURCE_NAME, [service, cb = p.Callback](SettingsAsset asset) {
                TimeSystemSettings settings;
                if (asset)
                    from_json(*asset, settings);
                else
                    Trace::LogError("TimeSystem: TimeSystemSettings not found");
                // Applied after the asset, so the environment variable overrides the stored
                // address, and also when no asset was found.
                settings.ApplyEnvironment();
                if (auto* s = service.Get()) s->Initialize(settings);
                // Called even if the asset or the service is missing, so whoever waits for this
                // module is not left hanging.
                if (cb) cb();
            });
    }
};

}  // namespace

// The module class is local to this source, so callers hook it into initialization through this
// function.
void RegisterTimeModules() {
    TimeSystemInitialize::AttachToInitialization();
}
