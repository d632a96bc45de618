#pragma once

// Our stand-in for the phone's local-notifications package: notifications handed over with a
// delivery time, kept as a pending set in the data folder ("LocalNotifications.json"), cancelled
// all at once, and a click callback for the ones the player opens.
//
//   using namespace platform::notifications;
//   LocalNotifications::UseDelivery(ChooseDelivery(windowed));   // the app, once
//   LocalNotifications::SetReceivedCallback([](const ReceivedNotification& r) { ... });
//   bool ok = LocalNotifications::Initialize(false, 0, false);
//   ScheduledNotification n;  n.id = 1;  n.title = "..";  n.deliverAtUnixMs = ...;
//   LocalNotifications::Schedule(n);
//   LocalNotifications::DeliverDue(nowUnixMs);   // while the game runs (each frame is fine)
//   LocalNotifications::HandOver();              // the game is quitting: the system keeps them
//   LocalNotifications::CancelAll();
//
// Where the notifications go is the delivery's business: the desktop's notification service
// (DesktopDelivery: D-Bus while the game runs, a transient user timer per entry after it quit)
// or a recording one that shows nothing (RecordingDelivery: tests, headless runs). The pending
// set is written after every change, so a run that ends in any way leaves it as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace platform::notifications {

using UserData = std::map<std::string, std::string>;

struct NotificationAction {
    std::string key;   // the button's key
    std::string text;  // its label
    UserData userData;
};

struct ScheduledNotification {
    int id = 0;
    std::string title, body;
    int64_t deliverAtUnixMs = 0;  // UTC
    UserData userData;
    std::string profile = "default";
    int badge = -1;
    std::vector<NotificationAction> buttons;
    // Set once the entry is with the system's scheduler (after the game quit); empty before.
    std::string handle;
};

void to_json(nlohmann::json& j, const ScheduledNotification& n);
void from_json(const nlohmann::json& j, ScheduledNotification& n);

// A notification that reached the player, and what they did with it.
struct ReceivedNotification {
    ScheduledNotification notification;
    bool clicked = false;
    int buttonIndex = -1;  // -1: the notification itself, not one of its buttons
};

// Where due notifications go. Every call happens on the main thread.
class Delivery {
  public:
    virtual ~Delivery() = default;
    // Whether notifications can reach the player at all; `why` when not.
    virtual bool CanDeliver(std::string& why) = 0;
    // Shows a due notification now.
    virtual bool Show(const ScheduledNotification& n, std::string& error) = 0;
    // Leaves the entry to the system's scheduler (the game is going away); the handle names it.
    virtual bool HandOver(const ScheduledNotification& n, std::string& handle, std::string& error) = 0;
    // Withdraws an entry handed over earlier (this run or an earlier one).
    virtual void Withdraw(const std::string& handle) = 0;
    // Clicks that arrived since the last call (main thread, once per frame).
    virtual std::vector<ReceivedNotification> TakeClicks() { return {}; }
};

// Shows nothing and arms nothing: it keeps every call, and handles are "recorded-<id>".
class RecordingDelivery : public Delivery {
  public:
    struct Call {
        std::string what;  // "show", "handover", "withdraw"
        int id = 0;
        std::string handle;
    };
    bool available = true;
    std::vector<Call> calls;
    std::vector<ScheduledNotification> shown;
    std::vector<ReceivedNotification> clicks;  // handed out by the next TakeClicks

    bool CanDeliver(std::string& why) override;
    bool Show(const ScheduledNotification& n, std::string& error) override;
    bool HandOver(const ScheduledNotification& n, std::string& handle, std::string& error) override;
    void Withdraw(const std::string& handle) override;
    std::vector<ReceivedNotification> TakeClicks() override;
};

class LocalNotifications {
  public:
    // The delivery every later call uses (null: a recording one).
    static void UseDelivery(std::shared_ptr<Delivery> delivery);
    static Delivery& CurrentDelivery();

    // Whether the delivery can reach the player; `why` when not.
    static bool CanDeliver(std::string* why = nullptr);

    // Reads the pending set of the data folder; false when the delivery cannot deliver. The
    // game handles no received notification itself in this package's sense; ids are the
    // caller's (startId and incremental ids are kept for the record, not applied).
    static bool Initialize(bool handleReceivedItself, int startId, bool incrementalIds);
    static bool Initialized();

    static void SetReceivedCallback(std::function<void(const ReceivedNotification&)> callback);
    static void ClearReceivedCallback();
    static bool HasReceivedCallback();

    // Adds to the pending set. Nothing happens before Initialize answered true.
    static void Schedule(const ScheduledNotification& n);
    // Withdraws every pending notification, this run's and those an earlier run left.
    static void CancelAll();
    // Shows the pending ones due at `nowUnixMs` and drops them from the set; hands the clicks
    // that arrived to the callback.
    static void DeliverDue(int64_t nowUnixMs);
    // The game is quitting: each pending entry not yet handed over goes to the system's scheduler.
    static void HandOver();

    static const std::vector<ScheduledNotification>& Pending();
    // "<data folder>/LocalNotifications.json".
    static std::filesystem::path PendingFile();

    // Forgets the run's state (not the file).
    static void ResetStaticState();

  private:
    static void Save();
};

// The delivery for this run: GAME_NOTIFICATIONS_BACKEND "desktop" or "record"; without it the
// desktop one for a game in a window and the recording one for a headless run.
std::shared_ptr<Delivery> ChooseDelivery(bool windowed);

}  // namespace platform::notifications
