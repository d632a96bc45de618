#pragma once

// Module "Notifications": calls the player back with local notifications while the game is not
// in use. Leaving the game (focus lost, quit) cancels every pending notification and schedules a
// fresh set from the profile, the running challenge and the spin balance; coming back cancels
// them all. Delivery is the local-notifications package's (platform/notifications).
//
//   NotificationController* c = NotificationController::i();   // none: the module is off
//   c->ScheduleNotifications();                                  // the whole set, now
//   c->ScheduleBoostersNotification();                           // its booster step alone
//
// The set, in order: the lost booster's return, the x2 mode's return, 12 hours before the running
// challenge ends and a day after it ended, the new-spin reminder, the free-spins reminder (only
// with free spins), and general reminders 1-7, 12, 17, 22 and 27 days out. A reminder whose day
// of the month equals one of a challenge date or an earlier reminder's is left out (day numbers
// only). A notification whose time is not in the future is never handed over.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "framework/VelmorInitializer.h"
#include "framework/time/DateTime.h"
#include "platform/notifications/LocalNotifications.h"
#include "progression/notifications/NotificationSettings.h"

class Profile;

namespace VelmorNotifications {

struct NotificationPayload {
    virtual ~NotificationPayload() = default;
};

// The click payload: {"notificationsType": "Not2h", "desc": "...", "_datetime": <binary date>}.
struct NotificationPayload_primary : NotificationPayload {
    std::string notificationsType;  // "Not2h", "Not24h"
    std::string desc;
    int64_t _datetime = 0;  // 0: none

    NotificationPayload_primary() = default;
    // Stamps the device's present time.
    NotificationPayload_primary(std::string type, std::string description);
    // The stamped date; the minimum date when there is none.
    DateTime DateTime_() const;
};
void to_json(nlohmann::json& j, const NotificationPayload_primary& p);
void from_json(const nlohmann::json& j, NotificationPayload_primary& p);

class NotificationController;

// Logs "NotificationHash: Transform from Json was ERROR".
void LogJsonError();

}  // namespace VelmorNotifications

// Fired by FireOnScheduleNotifications / FireOnUnScheduleNotification; nothing listens.
struct GEvent_Not_ScheduleNotifications : GEvent<GEvent_Not_ScheduleNotifications> {
    static constexpr const char* Description = "GF: Schedule Notifications now!";
};
struct GEvent_Not_UnscheduleNotifications : GEvent<GEvent_Not_UnscheduleNotifications> {
    static constexpr const char* Description = "GF: UnSchedule Notifications now!";
};

namespace VelmorNotifications {

// What the set reads of the rest of the game; the defaults read the profile, the challenges
// manager, the currency manager and the time service. Tests replace them.
struct NotificationsServices {
    std::function<Profile*()> CurrentProfile;
    // The running challenge's end (GMT); none between challenges.
    std::function<std::optional<DateTime>()> CurrentChallengeEnd;
    std::function<int()> FreeSpins;
    std::function<TimeSpan()> GMTOffset;
    // Picks 0 or 1 (the two general reminders), uniformly.
    std::function<int()> PickGeneric;

    static NotificationsServices& Get();
    // Back to the defaults.
    static void Reset();
};

class NotificationController_Template : public engine::Component {
  public:
    static constexpr const char* prefsPathFromResources = "NotificatonSettings";

    // Whether the local-notifications package can deliver on this machine.
    static bool CheckApiLevel();
    static bool Initialized() { return initialized_; }
    static const std::optional<NotificationSettings>& mySettings() { return mySettings_; }
    static int autoID() { return autoID_; }

    // Takes the settings, registers the click callback, initialises the package and calls back.
    // Without settings: an error line, the module stays off and still reports ready.
    void Initialize(std::optional<NotificationSettings> setObj, std::function<void()> callback);

    // Hands the package a notification from the template, due HoursToWait hours from now.
    void ScheduleNotification(const NotificationParameters& par);
    // The same, due at `deliveryTime` on the device's clock (a UTC or local date).
    void ScheduleNotification(const NotificationParameters& par, DateTime deliveryTime);

    // Cancels every pending notification, then UnScheduleNotifications.
    void OnForegrounding(bool checkNot);

    template <class T>
    static std::optional<T> JsonHashToClass(const std::string& hash);
    template <class T>
    static std::string HashClassToJson(const T& obj) {
        return nlohmann::json(obj).dump();
    }
    std::string RandomHash(int length);

    void FireOnScheduleNotifications();
    void FireOnUnScheduleNotification();

    virtual void UnScheduleNotifications() = 0;
    virtual void ScheduleNotifications() = 0;
    virtual void Initialize_Notifications(const std::string& payload) = 0;
    virtual bool UseNotifications_Settings() = 0;
    virtual void NotificationClicked(const std::string& payload) = 0;

    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;
    void OnDisable() override;
    void Update() override;
    void DumpState(nlohmann::json& out) const override;

    // Forgets the run's statics (a fresh run).
    static void ResetStaticState();

  protected:
    // The notifications handed over in this run (for the state dump).
    std::vector<platform::notifications::ScheduledNotification> handedOver_;

  private:
    void CancelAll();
    static void OnReceived(const platform::notifications::ReceivedNotification& r);

    static inline bool initialized_ = false;
    static inline std::optional<NotificationSettings> mySettings_;
    static inline int autoID_ = 0;
    std::string lastHash;
};

class NotificationController
    : public engine::ComponentT<NotificationController, NotificationController_Template> {
  public:
    static constexpr const char* SplashSceneName = "Splash";
    static inline const std::vector<int> scheduleNotificationDays{1, 2, 3, 4, 5, 6, 7, 12, 17, 22, 27};

    // The component of the loaded objects; none when the module is off.
    static NotificationController* i();

    void ScheduleNotifications() override;
    void UnScheduleNotifications() override {}
    bool UseNotifications_Settings() override;
    void ScheduleBoostersNotification();

    void Initialize_Notifications(const std::string& payload) override;
    void NotificationClicked(const std::string& payload) override;
    void DoSpecialAction(const NotificationPayload_primary& data);
    static bool OpenedThroughNotification() { return PreloadNotificationPayload.has_value(); }
    static void OpenedThroughNotification(bool value) {
        if (!value) PreloadNotificationPayload.reset();
    }

    void Update() override;
    void DumpState(nlohmann::json& out) const override;

    bool SpecialActionWhenClicked = false;
    static inline std::optional<NotificationPayload_primary> PreloadNotificationPayload;

  private:
    bool SameDayTaken(const DateTime& candidate) const;

    std::vector<DateTime> scheduleNotifications;
    int waitFrames_ = -1;  // the payload routine: frames left before it looks at the scene
};

class NotificationInitializer : public VelmorInitializerT<NotificationInitializer> {
  public:
    static constexpr const char* Name = "Notifications";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_NOT";
    static std::vector<std::string> Dependencies() { return {"Localization", "GameFlow: Data Load"}; }
    VelmorLinker Link() const override;
    void Initialize(VelmorInitParameters parameters) override;
};

// Registers the module (and forgets an earlier run's state).
void RegisterNotificationsModules();

template <class T>
std::optional<T> NotificationController_Template::JsonHashToClass(const std::string& hash) {
    if (hash.empty()) return std::nullopt;
    try {
        return nlohmann::json::parse(hash).get<T>();
    } catch (const std::exception&) {
        LogJsonError();
        return std::nullopt;
    }
}

}  // namespace VelmorNotifications
