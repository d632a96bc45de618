/*
 * Turns profile, challenge and spin state into dated notifications for the platform package, and
 * reacts to clicks on them. Loading runs from the module initializer, which adds the component and
 * reads its settings, to the base class, whose static initialized flag decides whether anything is
 * handed over. From then on focus and quit events drive the work: losing focus rebuilds the set
 * through the derived class, gaining it clears the set. Game data is reached through replaceable
 * service functions, so the scheduling code does not touch the managers directly. Clicks reported
 * by the package are logged, while JSON payloads take a separate path that can wait in Update for
 * the splash scene to end.
 */
#include "progression/notifications/NotificationController.h"

#include <chrono>
#include <filesystem>
#include <random>

#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/gfx/Random.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/time/TimeSystem.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"

namespace VelmorNotifications {

namespace pn = platform::notifications;

namespace {

// Put in the data of each notification and again in that of each button; OnReceived just logs it.
constexpr const char* kPayload = "asdf";

// The UTC instant of a device date (a local date or one of no stated zone counts as local).
int64_t UnixMs(const DateTime& d) {
    // Ticks can be compared with the Unix epoch only in UTC. A local 14:00 on a device two hours
    // ahead becomes 12:00 first, while a date marked Utc is used as it stands.
    const DateTime utc = d.Kind() == DateTimeKind::Utc ? d : d.ToUniversalTime();
    return (utc.Ticks() - DateTime::UnixEpochTicks) / TimeSpan::TicksPerMillisecond;
}

}  // namespace

// ---- payload ----

NotificationPayload_primary::NotificationPayload_primary(std::string type, std::string description)
    : notificationsType(std::move(type)), desc(std::move(description)), _datetime(DateTime::Now().ToBinary()) {}

DateTime NotificationPayload_primary::DateTime_() const {
    return _datetime == 0 ? DateTime::MinValue() : DateTime::FromBinary(_datetime);
}

void to_json(nlohmann::json& j, const NotificationPayload_primary& p) {
    j = {{"notificationsType", p.notificationsType}, {"desc", p.desc}, {"_datetime", p._datetime}};
}

// A missing key falls back to its default, but a key holding the wrong type makes value() throw.
// Both that and the non-object case reach the catch in JsonHashToClass, which turns them into "no
// payload".
void from_json(const nlohmann::json& j, NotificationPayload_primary& p) {
    if (!j.is_object()) throw std::invalid_argument("not an object");
    p.notificationsType = j.value("notificationsType", std::string());
    p.desc = j.value("desc", std::string());
    p._datetime = j.value("_datetime", int64_t{0});
}

void LogJsonError() { Trace::LogError("NotificationHash: Transform from Json was ERROR"); }

// ---- services ----

namespace {

NotificationsServices Defaults() {
    NotificationsServices d;
    d.CurrentProfile = [] { return ProfileServices::Get().Profile_(); };
    // No manager and no running challenge both give an empty result, which makes
    // ScheduleNotifications leave out the two challenge notifications.
    d.CurrentChallengeEnd = []() -> std::optional<DateTime> {
        ChallengesManager* m = ChallengesManager::i();
        if (!m) return std::nullopt;
        if (auto c = m->CurrentChallenge()) return c->EndDate();
        return std::nullopt;
    };
    // Without a currency manager the balance reads 0, so the free-spins reminder is left out.
    d.FreeSpins = [] {
        CurrencyManager* m = CurrencyManager::i();
        return m ? m->GetCurrency(CurrencyManager::ROULETTE) : 0;
    };
    d.GMTOffset = [] { return TimeSystem::GMTOffset(); };
    d.PickGeneric = [] { return engine::Random::Range(0, 2); };
    return d;
}

}  // namespace

// Built on first use, so callers need no set-up step. Reset assigns into the same object, so a
// reference taken earlier sees the restored defaults.
NotificationsServices& NotificationsServices::Get() {
    static NotificationsServices s = Defaults();
    return s;
}

void NotificationsServices::Reset() { Get() = Defaults(); }

// ---- the base ----

bool NotificationController_Template::CheckApiLevel() {
    std::string why;
    if (pn::LocalNotifications::CanDeliver(&why)) return true;
    Trace::Log("Notifications: no notifications here: " + why);
    return false;
}

void NotificationController_Template::Initialize(std::optional<NotificationSettings> setObj,
                                                 std::function<void()> callback) {
    // Settings are stored before anything else because scheduling reads them through mySettings().
    // Both outcomes below run the callback once, so the start-up goes on even if the module stays
    // off.
    mySettings_ = std::move(setObj);
    if (!mySettings_) {
        // The module stays off, but the start-up does not wait on it.
        Trace::LogError("Notification Controller has NO SETTINGS");
        if (callback) callback();
        return;
    }
    pn::LocalNotifications::SetReceivedCallback(&NotificationController_Template::OnReceived);
    // False here leaves ScheduleNotification, OnApplicationFocus and the delivery in Update
    // without effect, though the callback still runs.
    initialized_ = pn::LocalNotifications::Initialize(false, 0, false);
    if (callback) callback();
    // The game starts in front of the player: the start is its first focus.
    if (initialized_) OnForegrounding(true);
}

// The wait counts from the moment of the call: with HoursToWait 2, a call at 10:00 is due at 12:00
// local time.
void NotificationController_Template::ScheduleNotification(const NotificationParameters& par) {
    ScheduleNotification(par, DateTime::Now() + TimeSpan::FromHours(par.HoursToWait));
}

void NotificationController_Template::ScheduleNotification(const NotificationParameters& par,
                                                           DateTime deliveryTime) {
    if (!initialized_) return;
    // Callers pass both local dates and dates marked Utc; converting to UTC milliseconds puts them
    // on one scale with the present. A time equal to now already counts as past.
    const int64_t at = UnixMs(deliveryTime);
    if (at <= UnixMs(DateTime::UtcNow())) {
        // Already past (a booster back, a challenge ending within the hours): it would arrive
        // at once, telling of something that has already happened.
        Trace::Log("Notifications: " + par.title.GetString() + " skipped, its time has passed");
        return;
    }
    pn::ScheduledNotification n;
    // Incremented after the checks, so a skipped notification uses up no id and the first one
    // handed over gets 1. CancelAll leaves the counter alone, so ids keep rising from one set to
    // the next.
    n.id = ++autoID_;
    switch (par.BigImageType) {
        case BigImageTypeEnum::URL:
            if (!par.BigImageURL.empty()) n.userData["image_url"] = par.BigImageURL;
            break;
        case BigImageTypeEnum::StreamingAssets:
            // The file address needs a full path, hence the absolute(). An empty name adds no
            // image_url at all, where joining it would point at the folder itself.
            if (!par.BigImageURL.empty())
                n.userData["image_url"] =
                    "file://" + std::filesystem::absolute(engine::Resources::Root() / "NotificationBanners" / par.BigImageURL).string();
            break;
        case BigImageTypeEnum::None:
            break;
    }
    n.userData["payload"] = kPayload;
    n.title = par.title.GetString();
    n.body = par.body.GetString();
    // Each button has its own data with its key, which is how OnReceived tells a button click from
    // a click on the notification's body.
    for (const auto& b : par.Buttons)
        n.buttons.push_back({b.buttonKey, b.buttonText.GetString(), {{"payload", kPayload}, {"button_key", b.buttonKey}}});
    n.deliverAtUnixMs = at;
    n.profile = par.NotificationProfileName;
    n.badge = par.BadgeNumber;
    pn::LocalNotifications::Schedule(n);
    // The move empties n, so it has to come after Schedule. The kept copy serves the state dump.
    handedOver_.push_back(std::move(n));
}

// Clears the package's list and the local copy together, so the dump does not show a cancelled
// set.
void NotificationController_Template::CancelAll() {
    pn::LocalNotifications::CancelAll();
    handedOver_.clear();
}

void NotificationController_Template::OnForegrounding(bool) {
    CancelAll();
    UnScheduleNotifications();
}

void NotificationController_Template::OnApplicationFocus(bool focused) {
    if (!initialized_) return;
    if (focused) {
        OnForegrounding(true);
        return;
    }
    // Cancelling first keeps a second focus loss from adding a duplicate set. It also runs when
    // the player has notifications turned off, so none from before remain pending.
    CancelAll();
    if (UseNotifications_Settings()) ScheduleNotifications();
}

void NotificationController_Template::OnApplicationQuit() {
    // Rebuilds the set even if losing focus has just built one, so that waits count from the quit.
    // HandOver comes last because it has to cover the notifications scheduled here.
    CancelAll();
    if (UseNotifications_Settings()) ScheduleNotifications();
    // The game goes away: the system's scheduler keeps what is pending.
    pn::LocalNotifications::HandOver();
}

void NotificationController_Template::OnDisable() { pn::LocalNotifications::ClearReceivedCallback(); }

void NotificationController_Template::Update() {
    // While the game runs (out of focus), due notifications are shown by the package.
    if (initialized_) pn::LocalNotifications::DeliverDue(UnixMs(DateTime::UtcNow()));
}

void NotificationController_Template::OnReceived(const pn::ReceivedNotification& r) {
    const auto& data = r.notification.userData;
    if (auto it = data.find("payload"); it != data.end()) Trace::Log("payload is: " + it->second);
    if (r.clicked) {
        Trace::Log("notification is CLICKED notificaiton!");
        Trace::Log("ButtonIndex is: " + std::to_string(r.buttonIndex));
        // Starts from the notification's own data, which holds no button_key, so a click outside
        // the buttons ends in the "main" log line.
        const pn::UserData* own = &data;
        // With two buttons, indexes 0 and 1 select a button; -1 or 2 keep the notification's own
        // data.
        if (r.buttonIndex >= 0 && r.buttonIndex < static_cast<int>(r.notification.buttons.size()))
            own = &r.notification.buttons[static_cast<std::size_t>(r.buttonIndex)].userData;
        if (auto it = own->find("button_key"); it != own->end())
            Trace::Log("button clicked key is: " + it->second);
        else
            Trace::Log("no button clicked, main not clicked");
    } else {
        Trace::Log("not is not clicked type");
    }
}

std::string NotificationController_Template::RandomHash(int length) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937 rng(static_cast<std::uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    // sizeof counts the closing zero: 36 characters make 37, and minus 2 gives 35, the last valid
    // index, as both bounds are inclusive.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string text;
    // Draws again while the text equals the previous one, so two calls in a row on one controller
    // differ. The length test ends the loop for length 0, where the empty text would equal
    // lastHash forever.
    do {
        text.clear();
        for (int i = 0; i < length; ++i) text += kChars[pick(rng)];
    } while (text == lastHash && length > 0);
    lastHash = text;
    return text;
}

void NotificationController_Template::FireOnScheduleNotifications() {
    GEvent_Not_ScheduleNotifications e;
    e.FireEvent();
}

void NotificationController_Template::FireOnUnScheduleNotification() {
    GEvent_Not_UnscheduleNotifications e;
    e.FireEvent();
}

void NotificationController_Template::DumpState(nlohmann::json& out) const {
    out["Initialized"] = initialized_;
    out["hasSettings"] = mySettings_.has_value();
    out["autoID"] = autoID_;
    // Asked of the package, whereas lastSet below comes from handedOver_, which keeps delivered
    // entries until the next CancelAll.
    out["pending"] = pn::LocalNotifications::Pending().size();
    nlohmann::json set = nlohmann::json::array();
    for (const auto& n : handedOver_) set.push_back({{"id", n.id}, {"title", n.title}, {"deliverAtUnixMs", n.deliverAtUnixMs}});
    out["lastSet"] = set;
}

// Statics outlive the component, so a new run would otherwise start with the old settings, ids and
// opening payload. Members such as handedOver_ and lastHash go with their controller.
void NotificationController_Template::ResetStaticState() {
    initialized_ = false;
    mySettings_.reset();
    autoID_ = 0;
    NotificationController::PreloadNotificationPayload.reset();
    pn::LocalNotifications::ClearReceivedCallback();
}

// ---- the game's set ----

NotificationController* NotificationController::i() { return engine::FindObjectOfType<NotificationController>(); }

bool NotificationController::UseNotifications_Settings() {
    // A missing service function or profile counts as notifications turned off, so leaving the
    // game then schedules nothing.
    Profile* p = NotificationsServices::Get().CurrentProfile ? NotificationsServices::Get().CurrentProfile() : nullptr;
    return p && p->Settings.UseNotifications();
}

bool NotificationController::SameDayTaken(const DateTime& candidate) const {
    // An entry for 3 March also blocks 3 April, since the month is not compared.
    for (const DateTime& d : scheduleNotifications)
        if (d.Day() == candidate.Day()) return true;
    return false;
}

void NotificationController::ScheduleBoostersNotification() {
    if (!mySettings()) return;
    NotificationsServices& s = NotificationsServices::Get();
    Profile* p = s.CurrentProfile ? s.CurrentProfile() : nullptr;
    // The count check also protects back() below, which must not be called on an empty list.
    if (!p || p->BoosterTimeUnlockDictionary().Count() == 0) return;
    // The last give-back time in the dictionary's order, on the device's clock.
    const DateTime_Online last = p->BoosterTimeUnlockDictionary().Values().back();
    // With GMT 12:00 and an offset of 5 minutes the result is 11:55. It is marked Utc because
    // UnixMs would shift any other kind as if it were local time.
    ScheduleNotification(mySettings()->Notification_Boosters,
                         (last.GMT - s.GMTOffset()).WithKind(DateTimeKind::Utc));
}

void NotificationController::ScheduleNotifications() {
    if (!mySettings()) return;
    const NotificationSettings& set = *mySettings();
    NotificationsServices& s = NotificationsServices::Get();
    // Holds the dates that block later reminders. Without the clear, dates from the previous set
    // would still block theirs.
    scheduleNotifications.clear();
    Trace::Log("SchedulingNotifications");

    // Neither this notification nor the x2 mode's is recorded in scheduleNotifications, so they do
    // not keep a reminder off their day.
    ScheduleBoostersNotification();
    if (Profile* p = s.CurrentProfile ? s.CurrentProfile() : nullptr; p && p->IsSugarTimeLocked() && p->SugarTimeLockedTimer())
        ScheduleNotification(set.Notification_SugarTimeAvailable,
                             (p->SugarTimeLockedTimer()->GMT - s.GMTOffset()).WithKind(DateTimeKind::Utc));

    if (const std::optional<DateTime> end = s.CurrentChallengeEnd ? s.CurrentChallengeEnd() : std::nullopt) {
        // Challenge dates are GMT.
        const DateTime endsSoon = (*end - TimeSpan::FromHours(12)).WithKind(DateTimeKind::Utc);
        ScheduleNotification(set.Notification_CurrentChallengeEnd, endsSoon);
        scheduleNotifications.push_back(endsSoon);
        const DateTime next = (*end + TimeSpan::FromDays(1)).WithKind(DateTimeKind::Utc);
        ScheduleNotification(set.Notification_NextChallengeStarts, next);
        scheduleNotifications.push_back(next);
    }

    const DateTime spin = DateTime::Now() + TimeSpan::FromHours(set.Notification_NewSpin.HoursToWait);
    // The order sets the priority: challenge dates are recorded first, then this reminder, then
    // free spins, and each later step yields to those before it.
    if (!SameDayTaken(spin)) {
        ScheduleNotification(set.Notification_NewSpin, spin);
        scheduleNotifications.push_back(spin);
    }

    if (s.FreeSpins && s.FreeSpins() > 0) {
        const DateTime spins = DateTime::Now() + TimeSpan::FromHours(set.Notification_SpinsAvailable.HoursToWait);
        if (!SameDayTaken(spins)) {
            ScheduleNotification(set.Notification_SpinsAvailable, spins);
            scheduleNotifications.push_back(spins);
        }
    }

    for (int d : scheduleNotificationDays) {
        const DateTime candidate = DateTime::Now() + TimeSpan::FromDays(d);
        // With days 10 and 11 taken and today 9 June, offsets 1 and 2 are skipped and 3 goes out
        // on the 12th. Candidates need no recording: the offsets are at most 26 days apart, and
        // dates less than 28 days apart cannot share a day number.
        if (SameDayTaken(candidate)) continue;
        const bool second = s.PickGeneric && s.PickGeneric() == 1;
        ScheduleNotification(second ? set.Notification_Generic_2 : set.Notification_Generic, candidate);
    }
}

// ---- click payloads ----

void NotificationController::NotificationClicked(const std::string& payload) {
    Trace::Log("Notification Clicked");
    if (payload.empty()) return;
    // Unreadable JSON is logged inside the call and comes back empty, so no click event is fired
    // for it.
    const std::optional<NotificationPayload_primary> data = JsonHashToClass<NotificationPayload_primary>(payload);
    if (!data) return;
    GEVent_Not_NotificationClicked e;
    e.FireEvent();
    // Off until Initialize_Notifications has run; an earlier click still fires the event but takes
    // no special action.
    if (SpecialActionWhenClicked) DoSpecialAction(*data);
}

void NotificationController::Initialize_Notifications(const std::string& payload) {
    // Set before the empty check, so later clicks get their special action even when the game was
    // opened without a payload.
    SpecialActionWhenClicked = true;
    if (payload.empty()) return;
    if (auto data = JsonHashToClass<NotificationPayload_primary>(payload)) {
        PreloadNotificationPayload = *data;
        // Starts the countdown in Update; the payload itself waits in the static until then.
        waitFrames_ = 1;
    }
}

void NotificationController::DoSpecialAction(const NotificationPayload_primary& data) {
    if (data.notificationsType == "Not2h") Trace::Log("User Clicked on 2 hours notification");
    else if (data.notificationsType == "Not24h") Trace::Log("User Clicked on 24 hours notification");
    // Has to stay last: Update passes a reference into the stored payload, and this call destroys
    // that payload.
    OpenedThroughNotification(false);
}

void NotificationController::Update() {
    NotificationController_Template::Update();
    // The payload that opened the game waits a frame, then until the splash has gone.
    if (waitFrames_ < 0) return;
    // The count goes 1, 0, -1: the first Update lowers it to 0 and returns, later ones check the
    // scene, and -1 means nothing is waiting.
    if (waitFrames_ > 0) {
        --waitFrames_;
        return;
    }
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    // Leaves the count at 0, so the check repeats on the next frame. Having no active scene does
    // not hold the payload back.
    if (scene && scene->Name() == SplashSceneName) return;
    // Set before the action so that it runs once. If a click has cleared the payload in the
    // meantime, the test below fails and nothing happens.
    waitFrames_ = -1;
    if (SpecialActionWhenClicked && PreloadNotificationPayload) DoSpecialAction(*PreloadNotificationPayload);
}

void NotificationController::DumpState(nlohmann::json& out) const {
    NotificationController_Template::DumpState(out);
    out["SpecialActionWhenClicked"] = SpecialActionWhenClicked;
}

// ---- module ----

VelmorLinker NotificationInitializer::Link() const {
    return VelmorLinker(Name, true, isRequiredVelmor,
                        std::vector<VelmorScriptingSymbol>{VelmorScriptingSymbol(ScriptingSymbol, true),
                                                           VelmorScriptingSymbol("TEST_NOT", false)},
                        Dependencies(), true);
}

void NotificationInitializer::Initialize(VelmorInitParameters parameters) {
    if (!NotificationController::CheckApiLevel()) {
        // Reports ready without adding a component, so i() finds no controller from here.
        if (parameters.Callback) parameters.Callback();
        return;
    }
    auto* controller = parameters.gameObject->AddComponent<NotificationController>();
    // The settings may arrive after the component has been destroyed; the weak handle lets take
    // notice this and still run the callback.
    engine::Weak<NotificationController> weak(controller);
    auto callback = parameters.Callback;
    auto take = [weak, callback](SettingsAsset asset) {
        NotificationController* c = weak.Get();
        if (!c) {
            if (callback) callback();
            return;
        }
        // Stays empty when there is no asset or it cannot be read, which sends the controller down
        // its no-settings path.
        std::optional<NotificationSettings> settings;
        if (asset) {
            NotificationSettings read;
            std::string error;
            std::vector<std::string> warnings;
            if (NotificationSettings::Read(*asset, read, &error, &warnings)) settings = std::move(read);
            else Trace::LogError("Notifications: " + error);
            for (const auto& w : warnings) Trace::LogWarning("Notifications: " + w);
        }
        c->Initialize(std::move(settings), callback);
    };
    if (!parameters.ScriptableObjectLoaderHelper) {
        // No loader is treated like a missing asset, so the callback still runs.
        take(nullptr);
        return;
    }
    parameters.ScriptableObjectLoaderHelper(NotificationController::prefsPathFromResources, std::move(take));
}

// Clears state before attaching, so the module starts clean. Service replacements are undone too,
// so a test has to install its own after this call.
void RegisterNotificationsModules() {
    NotificationController_Template::ResetStaticState();
    NotificationsServices::Reset();
    NotificationInitializer::AttachToInitialization();
}

}  // namespace VelmorNotifications
