/*
 * Decides when the player may receive the next daily gift, hands it out and records the moment. At
 * start-up the module loads the settings, the manager parses the schedule, and a first readiness
 * check compares the profile's last-given time with the device or online clock. Giving a gift
 * moves the profile's index through the schedule and stamps a new time, and DailyBlocked refuses
 * further gifts until the clock request for that stamp has answered. Online answers arrive through
 * callbacks, so those look up the manager and the profile again. Settings must be in place before
 * the first check.
 */
#include "progression/dailygift/DailyGiftManager.h"

#include <cmath>

#include "engine/Time.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/TimeSystem.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

namespace {

constexpr const char* kTitleKey = "<DAILYGIFT>";
constexpr const char* kChestImage = "Normal_Chest";

// A missing field counts as success and leaves `out` at its default, so settings may list just
// what differs. A value that cannot be converted returns false with the field's name in the
// message, and `out` keeps its old value.
template <class T>
bool ReadField(const nlohmann::ordered_json& j, const char* name, T& out, std::string* error) {
    auto it = j.find(name);
    if (it == j.end()) return true;
    try {
        out = it->template get<T>();
        return true;
    } catch (const nlohmann::json::exception&) {
        if (error) *error = std::string("the field \"") + name + "\" has the wrong type";
        return false;
    }
}

}  // namespace

// ------------------------------------------------------------------ settings and days

bool DailyGiftSettings::Read(const nlohmann::ordered_json& j, DailyGiftSettings& out, std::string* error) {
    if (!j.is_object()) {
        if (error) *error = "the settings are not an object";
        return false;
    }
    // Everything is read into a local copy and assigned to `out` at the end, so a failed read
    // leaves the caller's settings untouched.
    DailyGiftSettings s;
    // The type is read as a plain number so that it can be checked before the cast; a 2 is refused
    // and does not become an enum value that no branch expects.
    int type = static_cast<int>(s.Type);
    if (!ReadField(j, "Type", type, error) || !ReadField(j, "DailyGiftPeriod", s.DailyGiftPeriod, error) ||
        !ReadField(j, "RestartListOnFinish", s.RestartListOnFinish, error) ||
        !ReadField(j, "StartsReclaimable", s.StartsReclaimable, error))
        return false;
    if (type != 0 && type != 1) {
        if (error) *error = "\"Type\" is " + std::to_string(type) + ", neither 0 (CountPeriod) nor 1 (CalendarDay)";
        return false;
    }
    // The finite test comes first because NaN is not less than 0 and would pass the second one. A
    // period of 0 is allowed and makes a counted gift due at once.
    if (!std::isfinite(s.DailyGiftPeriod) || s.DailyGiftPeriod < 0) {
        if (error) *error = "\"DailyGiftPeriod\" must be a number of seconds, 0 or more";
        return false;
    }
    s.Type = static_cast<DailyGiftType>(type);
    out = s;
    return true;
}

DailyGift_Template::DailyGift_Template(const std::string& rewards)
    : Rewards(RewardData::Deserialize_Rewards(rewards, "")) {}

DailyGiftServices& DailyGiftServices::Get() {
    static DailyGiftServices services;
    return services;
}

// Assigns over the one existing object, so references obtained from Get() stay valid while every
// hook returns to its default.
void DailyGiftServices::Reset() { Get() = DailyGiftServices(); }

// ------------------------------------------------------------------ the manager

DailyGiftManager_Template* DailyGiftManager_Template::i() {
    // The cached manager is used while it is alive; once it has been destroyed the scene is
    // searched again. The result can still be null when there is no manager.
    if (DailyGiftManager_Template* m = _instance.Get()) return m;
    _instance = engine::FindObjectOfType<DailyGiftManager>();
    return _instance.Get();
}

void DailyGiftManager_Template::ResetStaticState() {
    _instance = nullptr;
    DailyBlocked = false;
}

void DailyGiftManager_Template::Awake() {
    // The first live manager keeps the slot; a second one does not displace it.
    if (!_instance.Get()) _instance = this;
}

Profile* DailyGiftManager_Template::CurrentProfile() { return ProfileServices::Get().Profile_(); }

void DailyGiftManager_Template::AskOnlineTime(DailyGiftServices::OnlineAnswer answer) {
    // An installed time source replaces TimeSystem completely. The answer may come long after the
    // call, so callers must not rely on raw pointers surviving until then.
    if (const auto& source = DailyGiftServices::Get().OnlineTime) {
        source(std::move(answer));
        return;
    }
    TimeSystem::GetOnlineTime(std::move(answer), false);
}

void DailyGiftManager_Template::Initialize(const DailyGiftSettings& s) {
    if (!_instance.Get()) _instance = this;
    settings = s;
    initialized_ = true;
    DoSchedule();
    if (!settings.StartsReclaimable) {
        Profile* p = CurrentProfile();
        // A new profile is stamped as if it had just received a gift, so its first real one comes
        // after a full wait. Existing profiles keep their record, otherwise each start would
        // postpone their gift.
        if (p && p->NewProfile) UpdateLastGivenTime();
    }
    SetUpAutoCheck();
}

// Commas separate the days, so the text of one day's rewards cannot contain one. For "A,B" the
// first pass takes "A" and moves to position 2; the second finds no comma, takes the rest, "B",
// and stops. Text without a comma yields one day, so the list has at least one entry.
void DailyGiftManager_Template::DoSchedule() {
    std::vector<std::shared_ptr<DailyGift>> list;
    const std::string text = DailyGifts_Serialized();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        list.push_back(std::make_shared<DailyGift>(text.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The new list replaces the old one in a single step. Gifts are shared pointers, so one
    // already handed to a caller survives a reload.
    schedule_ = std::move(list);
}

const std::vector<std::shared_ptr<DailyGift>>& DailyGiftManager_Template::DailyGiftScheduleList() {
    if (!schedule_) DoSchedule();
    return *schedule_;
}

int DailyGiftManager_Template::NextGiftIndex() const {
    const Profile* p = CurrentProfile();
    return p ? p->NextGiftIndex() : 0;
}

// Looks without advancing; TakeGift is what moves the index. An index outside the list, for
// example 7 with five days, shows the first day.
std::shared_ptr<DailyGift> DailyGiftManager_Template::NextGift() {
    const auto& list = DailyGiftScheduleList();
    if (list.empty()) return nullptr;
    const int n = NextGiftIndex();
    if (n >= 0 && n < static_cast<int>(list.size())) return list[static_cast<std::size_t>(n)];
    return list.front();
}

// Both moments are taken from the same clock, device or GMT, since mixing them would add the
// clocks' offset to the difference. CountPeriod needs the full number of seconds to have passed.
// CalendarDay compares dates, so a gift taken at 23:59 is followed by a due one at 00:01.
bool DailyGiftManager_Template::isGiftReady_Time(const TimeState& tnow, const TimeState& tthen, bool AvoidOnline) {
    const DateTime now = AvoidOnline ? tnow.OfflineTime : tnow.GMTTime;
    const DateTime then = AvoidOnline ? tthen.OfflineTime : tthen.GMTTime;
    if (settings.Type == DailyGiftType::CountPeriod) return (now - then).TotalSeconds() >= settings.DailyGiftPeriod;
    const DateTime today = now.Date(), thatDay = then.Date();
    // This check can write to the profile: under CalendarDay, with ResetOnFail() at 1 or more, a
    // skipped day sends the player back to the first gift. Last gift on the 1st and now the 2nd
    // keeps the position; now the 3rd resets it, because the 1st plus one day is not today.
    if (thatDay < today && thatDay + TimeSpan::FromDays(1) != today && ResetOnFail() >= 1)
        if (Profile* p = CurrentProfile()) p->NextGiftIndex(0);
    return today != thatDay;
}

void DailyGiftManager_Template::IsGiftReady(std::function<void(bool)> callback) {
    ++checksRun_;
    Profile* p = CurrentProfile();
    if (!p) {
        // Nothing to give to: not due.
        remembered_ = false;
        if (callback) callback(false);
        return;
    }
    // The online answer can arrive after the manager is destroyed or the profile has changed, so
    // the lambda holds a weak reference and fetches the profile again.
    engine::Weak<DailyGiftManager_Template> self(this);
    if (p->DailyGiftOnlineTime()) {
        AskOnlineTime([self, callback](DateTime_Online online, TimeType type) {
            DailyGiftManager_Template* m = self.Get();
            Profile* profile = CurrentProfile();
            if (!m || !profile) return;
            const TimeState now(online);
            // If the request fell back to the device clock, the comparison uses the device times
            // on both sides, even though the record was made online.
            const bool ready = m->isGiftReady_Time(now, profile->LastGivenGiftTime(), type == TimeType::Offline);
            if (callback) callback(ready);
            m->remembered_ = ready;
        });
        return;
    }
    // The record has no online confirmation, so its GMT part is not used and the device clock
    // decides. Afterwards an upgrade of the record is attempted, which lets later checks take the
    // online branch.
    const TimeState now = TimeSystem::CreateFakeGMTTime();
    const bool ready = isGiftReady_Time(now, p->LastGivenGiftTime(), true);
    if (callback) callback(ready);
    remembered_ = ready;
    TryTransformTimeToOnline();
}

// Answers without waiting, from the last completed check. Before there is one, it starts a check
// and returns false, so callers that poll get the real answer on a later call.
bool DailyGiftManager_Template::Instant_Gift_Rdy() {
    if (remembered_) return *remembered_;
    IsGiftReady(nullptr);
    return false;
}

void DailyGiftManager_Template::TryTransformTimeToOnline() {
    AskOnlineTime([](DateTime_Online online, TimeType type) {
        if (type == TimeType::Offline) return;
        Profile* p = CurrentProfile();
        if (!p) return;
        TimeState& record = p->LastGivenGiftTime();
        // A record without any date becomes one from 55 hours ago. That is more than two days, so
        // under the calendar rule the next gift is due.
        if (record.OfflineTime == DateTime::MinValue()) record.OfflineTime = DateTime::Now() - TimeSpan::FromHours(55);
        // Shifts the recorded device time by the present difference between the clocks. With a
        // record at 10:00, a device now showing 12:00 and an online GMT of 11:30, the offset is
        // minus 30 minutes and GMTTime becomes 09:30. The record is a reference, so this edits the
        // profile directly.
        record.GMTTime = record.OfflineTime + (online.GMT - online.Offline);
        record.LocalTime = record.OfflineTime + (online.Local - online.Offline);
        p->DailyGiftOnlineTime(true);
    });
}

void DailyGiftManager_Template::UpdateLastGivenTime() {
    // Blocks giving until the answer below arrives; without it a second request could succeed
    // while the profile still holds the old time.
    DailyBlocked = true;
    AskOnlineTime([](DateTime_Online online, TimeType type) {
        if (Profile* p = CurrentProfile()) {
            if (type != TimeType::Offline) {
                p->LastGivenGiftTime(TimeState(online));
                p->DailyGiftOnlineTime(true);
            } else {
                const TimeState old = p->LastGivenGiftTime();
                const DateTime deviceNow = DateTime::Now();
                // Without an online clock, all three times advance by what the device clock says
                // has passed, which keeps their offsets. An old record of 10:00 device and 08:00
                // GMT, stamped at 15:00, becomes 15:00 and 13:00. The online flag is cleared so
                // that the next check uses device time and tries to convert the record again.
                const TimeSpan elapsed = deviceNow - old.OfflineTime;
                p->LastGivenGiftTime(TimeState(old.LocalTime + elapsed, old.GMTTime + elapsed, deviceNow));
                p->DailyGiftOnlineTime(false);
            }
        }
        // Stands outside the profile test, so a missing profile cannot leave gifts blocked.
        DailyBlocked = false;
    });
}

std::shared_ptr<DailyGift> DailyGiftManager_Template::TakeGift(bool restartAtEnd) {
    Profile* p = CurrentProfile();
    const auto& list = DailyGiftScheduleList();
    if (!p || list.empty()) {
        Trace::LogError("DailyGift: no profile or no schedule; no gift given");
        return nullptr;
    }
    int n = p->NextGiftIndex();
    // An index from elsewhere outside the list: the first day, as NextGift shows it.
    if (n < 0 || n >= static_cast<int>(list.size())) n = 0;
    auto gift = list[static_cast<std::size_t>(n)];
    int next = n + 1;
    // With three days, taking the last one (n = 2) gives next = 3, which becomes 0 when the list
    // restarts and 2 otherwise, so the last gift then repeats.
    if (next >= static_cast<int>(list.size())) next = restartAtEnd ? 0 : static_cast<int>(list.size()) - 1;
    p->NextGiftIndex(next);
    return gift;
}

void DailyGiftManager_Template::AfterGift(const std::shared_ptr<DailyGift>& gift) {
    // Iterates over a copy, so a handler may add or remove handlers while it runs. The gift must
    // not be null here, as it is dereferenced for them.
    const auto handlers = OnGift;
    for (const auto& h : handlers)
        if (h) h(*gift);
    GEvent_IAPS_DailyGift e;
    e.active = false;
    e.UserEvent = true;
    e.Description = "Activamos el daily gift";
    e.FireEvent();
}

std::shared_ptr<DailyGift> DailyGiftManager_Template::GivePlayerDailyGift(bool) {
    if (DailyBlocked) return nullptr;
    // The same conditions TakeGift tests are tested here first, so no reward is shown or credited
    // when there is no gift to take.
    const auto& list = DailyGiftScheduleList();
    if (!CurrentProfile() || list.empty()) {
        Trace::LogError("DailyGift: no profile or no schedule; no gift given");
        return nullptr;
    }
    // The chest credits the rewards as it opens (directly when no chest is installed).
    std::vector<RewardData> rewards = NextGift()->Rewards;
    if (const auto& show = DailyGiftServices::Get().ShowChest)
        show(rewards, kTitleKey, kChestImage);
    else
        RewardData::GiveRewardsToPlayer(rewards);
    // The index moves after the rewards have been read; done earlier, NextGift() would already
    // return the following day. Both treat an index outside the list as the first day, so the
    // returned gift is the one that was shown.
    auto gift = TakeGift(settings.RestartListOnFinish);
    UpdateLastGivenTime();
    AfterGift(gift);
    return gift;
}

// Differs from the usual route in three ways: the schedule restarts at its end whatever the
// settings say, the rewards are credited without a chest, and a second event is fired. It stamps
// the time as well, so this gift starts the wait for the next one.
std::shared_ptr<DailyGift> DailyGiftManager_Template::GivePlayerDailyGift_fromMarket(std::optional<engine::Vector3>) {
    if (DailyBlocked) return nullptr;
    auto gift = TakeGift(true);
    if (!gift) return nullptr;
    UpdateLastGivenTime();
    std::vector<RewardData> rewards = gift->Rewards;
    RewardData::GiveRewardsToPlayer(rewards);
    AfterGift(gift);
    GEvent_Day_DailyGiftRecieved r;
    // Read after TakeGift has advanced, so this is the index of the following gift: taking the
    // first of three days reports 1.
    r.index = NextGiftIndex();
    r.Description = "DailyGift: Gift was given to the player";
    r.FireEvent();
    return gift;
}

TimeSpan DailyGiftManager_Template::SecondsToTimeSpan(double seconds) { return TimeSpan::FromSeconds(seconds); }

DateTime DailyGiftManager_Template::ClampToDays(DateTime time) { return time.Date(); }

// Works from the stored record and the device clock without an online request, so it can be called
// often. Without a profile it returns zero.
TimeSpan DailyGiftManager_Template::TimeToNextGift() const {
    Profile* p = CurrentProfile();
    const DateTime deviceNow = DateTime::Now();
    if (!p) return TimeSpan();
    const TimeState& record = p->LastGivenGiftTime();
    // Becomes negative once the gift is overdue: a period of 7200 seconds and a gift three hours
    // ago give minus one hour.
    if (settings.Type == DailyGiftType::CountPeriod)
        return (record.OfflineTime + SecondsToTimeSpan(settings.DailyGiftPeriod)) - deviceNow;
    DateTime t = deviceNow;
    // Estimates the present GMT by adding the device time passed since the record. A record of
    // 08:00 GMT and 10:00 device, read at 23:00, gives 21:00 and so three hours to midnight. The
    // calendar rule counts to the next midnight whether or not today's gift was taken.
    if (p->DailyGiftOnlineTime()) t = record.GMTTime + (deviceNow - record.OfflineTime);
    return (ClampToDays(t) + TimeSpan::FromDays(1)) - t;
}

void DailyGiftManager_Template::SetUpAutoCheck() {
    const auto& add = DailyGiftServices::Get().AddLoadingStarter;
    if (!add) return;
    engine::Weak<DailyGiftManager_Template> self(this);
    add([self] {
        if (DailyGiftManager_Template* m = self.Get()) m->AutoCheck_LoadingScreen();
    });
}

void DailyGiftManager_Template::AutoCheck_LoadingScreen() {
    AutoCheck([] {
        if (const auto& finish = DailyGiftServices::Get().FinishLoadingWait) finish();
    });
}

// A repeated request within AUTO_CHECK_SECONDS skips the check but still runs the callback, so the
// loading screen is released on that path too.
void DailyGiftManager_Template::AutoCheck(std::function<void()> callback) {
    const DateTime now = DateTime::Now();
    if (LastCheck && (now - *LastCheck).TotalSeconds() <= AUTO_CHECK_SECONDS) {
        if (callback) callback();
        return;
    }
    // Stamped before the answer arrives, so a second call during a slow request does not start
    // another one.
    LastCheck = now;
    IsGiftReady([callback](bool ready) {
        Trace::Log(std::string("DailyGift is ") + (ready ? "" : "NOT ") + "ready");
        if (callback) callback();
    });
}

void DailyGiftManager_Template::DumpState(nlohmann::json& out) const {
    out["initialized"] = initialized_;
    out["type"] = settings.Type == DailyGiftType::CountPeriod ? "CountPeriod" : "CalendarDay";
    out["nextGiftIndex"] = NextGiftIndex();
    // Reports 0 for a schedule not yet parsed, since a dump must not trigger the parsing. "ready"
    // is null, as distinct from false, until a check has answered.
    out["schedule"] = schedule_ ? schedule_->size() : 0;
    out["ready"] = remembered_ ? nlohmann::json(*remembered_) : nlohmann::json(nullptr);
    out["blocked"] = DailyBlocked;
    out["timeToNextGift"] = TimeToNextGift().TotalSeconds();
    if (const Profile* p = CurrentProfile()) out["onlineRecord"] = p->DailyGiftOnlineTime();
}

// ------------------------------------------------------------------ the game's manager

void DailyGiftManager::Initialize(const DailyGiftSettings& s) {
    DailyGiftManager_Template::Initialize(s);
    // A token of 0 means not subscribed, so a second Initialize does not register the handler
    // twice.
    if (remoteToken_) return;
    engine::Weak<DailyGiftManager> self(this);
    remoteToken_ = RemoteConfigManager_Template::OnUpdated.Add([self] {
        if (DailyGiftManager* m = self.Get()) m->UpdateData();
    });
}

// Reacts to one remote update per subscription: it schedules a fresh parse of the gift list a
// second later and unsubscribes at once.
void DailyGiftManager::UpdateData() {
    engine::Weak<DailyGiftManager> self(this);
    WaitFor(1, [self] {
        if (DailyGiftManager* m = self.Get()) m->DoSchedule();
    });
    Unsubscribe();
}

// Can be called repeatedly, because the token is cleared after removal; the update, disable and
// destroy paths all end here.
void DailyGiftManager::Unsubscribe() {
    if (remoteToken_) RemoteConfigManager_Template::OnUpdated.Remove(remoteToken_);
    remoteToken_ = 0;
}

void DailyGiftManager::WaitFor(float seconds, std::function<void()> action) {
    waits_.push_back({seconds, std::move(action)});
}

// Counts the waits down and runs what is due. With frames of 0.4 seconds, a wait of 1 goes to 0.6,
// 0.2 and -0.2 and fires on the third update. No time passes for it while the manager is not being
// updated.
void DailyGiftManager::Update() {
    if (waits_.empty()) return;
    const float dt = engine::Time::DeltaTime();
    std::vector<std::function<void()>> due;
    for (auto it = waits_.begin(); it != waits_.end();) {
        it->left -= dt;
        if (it->left <= 0) {
            due.push_back(std::move(it->action));
            it = waits_.erase(it);
        } else {
            ++it;
        }
    }
    // Due actions run after the loop because an action may call WaitFor, and growing the vector
    // during the walk would invalidate the iterator.
    for (auto& a : due)
        if (a) a();
}

void DailyGiftManager::OnDisable() { Unsubscribe(); }

void DailyGiftManager::OnDestroy() { Unsubscribe(); }

// ------------------------------------------------------------------ the module

void DailyGiftInitialize::Initialize(VelmorInitParameters parameters) {
    auto* manager = parameters.gameObject->AddComponent<DailyGiftManager>();
    engine::Weak<DailyGiftManager> weak(manager);
    auto callback = parameters.Callback;
    // The module is ready once its first check has answered (whatever the answer).
    auto start = [weak, callback](SettingsAsset asset) {
        DailyGiftManager* m = weak.Get();
        // The loader may answer after the manager is gone; the callback still runs so that
        // start-up can go on.
        if (!m) {
            if (callback) callback();
            return;
        }
        DailyGiftSettings settings;
        std::string error;
        if (!asset) {
            Trace::LogError(std::string("DailyGift: no settings \"") + DailyGiftManager_Template::prefsPathFromResources +
                            "\"; the default rule (a gift each calendar day) stands");
        } else if (!DailyGiftSettings::Read(*asset, settings, &error)) {
            Trace::LogError("DailyGift: " + error + "; the default rule (a gift each calendar day) stands");
            settings = DailyGiftSettings();
        }
        // Must come before the check below, which depends on these settings for its rule and
        // period.
        m->Initialize(settings);
        m->IsGiftReady([callback](bool) {
            if (callback) callback();
        });
    };
    if (!parameters.ScriptableObjectLoaderHelper) {
        // Without a loader the module starts right away on the default settings, through the same
        // path as a missing asset.
        start(nullptr);
        return;
    }
    parameters.ScriptableObjectLoaderHelper(DailyGiftManager_Template::prefsPathFromResources, start);
}

void RegisterDailyGiftModules() {
    // Clears the instance and the block left by an earlier run before the module is attached to
    // start-up.
    DailyGiftManager_Template::ResetStaticState();
    DailyGiftInitialize::AttachToInitialization();
}
