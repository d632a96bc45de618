/*
 * Keeps a set of notifications waiting for their time and moves each one to a delivery, either
 * shown by the running game or left to the system's scheduler at quit. One process-wide state
 * holds the set, the delivery, the click callback and the flag that Initialize sets; scheduling,
 * cancelling, delivering and handing over do nothing until that flag is true. An entry's handle
 * decides its path: empty means the game must show it, non-empty means the system will. Changes to
 * the set go to a JSON file, from which the next run's Initialize rebuilds it, handles included.
 */
#include "platform/notifications/LocalNotifications.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "engine/Application.h"
#include "engine/Log.h"
#include "platform/notifications/DesktopDelivery.h"

namespace platform::notifications {

namespace fs = std::filesystem;

void to_json(nlohmann::json& j, const ScheduledNotification& n) {
    nlohmann::json buttons = nlohmann::json::array();
    for (const auto& b : n.buttons) buttons.push_back({{"key", b.key}, {"text", b.text}, {"userData", b.userData}});
    j = {{"id", n.id},           {"title", n.title},     {"body", n.body},
         {"deliverAtUnixMs", n.deliverAtUnixMs},         {"userData", n.userData},
         {"profile", n.profile}, {"badge", n.badge},     {"buttons", buttons},
         {"handle", n.handle}};
}

// Missing keys take the struct's defaults, so {"id": 7} reads as id 7 with profile "default",
// badge -1 and no handle. The caller passes an object, as value() throws on other kinds of JSON;
// Initialize checks this for each entry.
void from_json(const nlohmann::json& j, ScheduledNotification& n) {
    // Starts from a blank entry, since the buttons below are appended and a reused object would
    // keep its old ones.
    n = ScheduledNotification();
    n.id = j.value("id", 0);
    n.title = j.value("title", std::string());
    n.body = j.value("body", std::string());
    n.deliverAtUnixMs = j.value("deliverAtUnixMs", int64_t{0});
    if (j.contains("userData") && j["userData"].is_object()) n.userData = j["userData"].get<UserData>();
    n.profile = j.value("profile", std::string("default"));
    n.badge = j.value("badge", -1);
    if (j.contains("buttons") && j["buttons"].is_array())
        for (const auto& b : j["buttons"]) {
            NotificationAction a;
            a.key = b.value("key", std::string());
            a.text = b.value("text", std::string());
            if (b.contains("userData") && b["userData"].is_object()) a.userData = b["userData"].get<UserData>();
            n.buttons.push_back(std::move(a));
        }
    n.handle = j.value("handle", std::string());
}

// ---- the recording delivery ----

bool RecordingDelivery::CanDeliver(std::string& why) {
    if (!available) why = "the recording delivery was told it cannot deliver";
    return available;
}

bool RecordingDelivery::Show(const ScheduledNotification& n, std::string&) {
    calls.push_back({"show", n.id, {}});
    shown.push_back(n);
    return true;
}

bool RecordingDelivery::HandOver(const ScheduledNotification& n, std::string& handle, std::string&) {
    handle = "recorded-" + std::to_string(n.id);
    calls.push_back({"handover", n.id, handle});
    return true;
}

// Only the handle is known here, so the recorded id stays 0.
void RecordingDelivery::Withdraw(const std::string& handle) { calls.push_back({"withdraw", 0, handle}); }

std::vector<ReceivedNotification> RecordingDelivery::TakeClicks() {
    std::vector<ReceivedNotification> out;
    // Swapping empties the member, so each click is handed out once.
    out.swap(clicks);
    return out;
}

// ---- the package ----

namespace {

struct State {
    std::shared_ptr<Delivery> delivery;
    std::function<void(const ReceivedNotification&)> callback;
    std::vector<ScheduledNotification> pending;
    bool initialized = false;
};

// Built on first use, so it does not depend on the order in which other static objects are set up.
State& S() {
    static State s;
    return s;
}

}  // namespace

void LocalNotifications::UseDelivery(std::shared_ptr<Delivery> delivery) { S().delivery = std::move(delivery); }

// Never returns a null delivery: with none set, or after ResetStaticState, a recorder is created
// and kept for later calls.
Delivery& LocalNotifications::CurrentDelivery() {
    if (!S().delivery) S().delivery = std::make_shared<RecordingDelivery>();
    return *S().delivery;
}

bool LocalNotifications::CanDeliver(std::string* why) {
    std::string reason;
    const bool ok = CurrentDelivery().CanDeliver(reason);
    if (why) *why = reason;
    return ok;
}

fs::path LocalNotifications::PendingFile() {
    return engine::Application::PersistentDataPath() / "LocalNotifications.json";
}

// The three parameters are unnamed because nothing here reads them. Calling again drops the set in
// memory and reads it afresh from the file.
bool LocalNotifications::Initialize(bool, int, bool) {
    State& s = S();
    s.pending.clear();
    std::string why;
    // Checked before the file is touched, so entries of an earlier run stay on disk for a run that
    // can deliver.
    if (!CurrentDelivery().CanDeliver(why)) {
        engine::LogWarning("LocalNotifications: cannot deliver: " + why);
        s.initialized = false;
        return false;
    }
    std::error_code ec;
    if (fs::exists(PendingFile(), ec)) {
        std::ifstream in(PendingFile(), std::ios::binary);
        // Parses without exceptions: broken text gives a discarded value, which fails is_object()
        // below and takes the .broken path.
        const auto j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_object() && j.contains("pending") && j["pending"].is_array()) {
            for (const auto& e : j["pending"]) {
                if (!e.is_object()) continue;
                s.pending.push_back(e.get<ScheduledNotification>());
            }
        } else {
            // A broken file would otherwise hide timers an earlier run armed; it is kept aside.
            engine::LogWarning("LocalNotifications: " + PendingFile().string() +
                               " is not a pending set; kept as .broken");
            // Moving the file away also keeps the next Save from overwriting it. The package still
            // counts as initialized, with an empty set.
            fs::rename(PendingFile(), fs::path(PendingFile()).concat(".broken"), ec);
        }
    }
    s.initialized = true;
    return true;
}

bool LocalNotifications::Initialized() { return S().initialized; }

void LocalNotifications::SetReceivedCallback(std::function<void(const ReceivedNotification&)> callback) {
    S().callback = std::move(callback);
}
void LocalNotifications::ClearReceivedCallback() { S().callback = nullptr; }
bool LocalNotifications::HasReceivedCallback() { return static_cast<bool>(S().callback); }

// Ids are not compared, so scheduling the same id twice keeps two entries.
void LocalNotifications::Schedule(const ScheduledNotification& n) {
    if (!S().initialized) return;
    ScheduledNotification entry = n;
    // A copy taken from Pending() may carry a handle. Left in place, it would make DeliverDue drop
    // the entry unshown and HandOver skip it.
    entry.handle.clear();
    S().pending.push_back(std::move(entry));
    Save();
}

// Entries without a handle exist only in this set, so dropping them is enough; those with one must
// also be withdrawn from the system.
void LocalNotifications::CancelAll() {
    if (!S().initialized) return;
    for (const auto& n : S().pending)
        if (!n.handle.empty()) CurrentDelivery().Withdraw(n.handle);
    S().pending.clear();
    Save();
}

void LocalNotifications::DeliverDue(int64_t nowUnixMs) {
    if (!S().initialized) return;
    bool changed = false;
    for (auto it = S().pending.begin(); it != S().pending.end();) {
        // The exact time counts as due: an entry at 5000 waits at 4999 and goes at 5000.
        if (it->deliverAtUnixMs > nowUnixMs) {
            ++it;
            continue;
        }
        std::string error;
        if (!it->handle.empty()) {
            // The system's scheduler has it (left by an earlier run): it shows it itself.
        } else if (!CurrentDelivery().Show(*it, error)) {
            engine::LogWarning("LocalNotifications: notification " + std::to_string(it->id) +
                               " could not be shown: " + error);
        }
        // Runs for shown, failed and system-held entries alike, so a failed Show is logged once
        // and not retried on the next frame.
        it = S().pending.erase(it);
        changed = true;
    }
    if (changed) Save();
    // The callback runs after the loop and the save, so it may call Schedule or CancelAll without
    // invalidating the iterator above. Clicks are taken even with no callback set, and are then
    // dropped.
    for (const auto& click : CurrentDelivery().TakeClicks())
        if (S().callback) S().callback(click);
}

void LocalNotifications::HandOver() {
    if (!S().initialized) return;
    bool changed = false;
    for (auto& n : S().pending) {
        // Makes a second call harmless: an entry that already has a handle would otherwise be
        // armed twice.
        if (!n.handle.empty()) continue;
        std::string handle, error;
        if (CurrentDelivery().HandOver(n, handle, error)) {
            // The entry stays in the set with its handle, which is what lets a later run withdraw
            // it. A failed one keeps an empty handle, so DeliverDue can still show it.
            n.handle = handle;
            changed = true;
        } else {
            engine::LogWarning("LocalNotifications: notification " + std::to_string(n.id) +
                               " could not be left to the system: " + error);
        }
    }
    if (changed) Save();
}

// Refers to the live set: Schedule, DeliverDue and CancelAll change it, so don't call them while
// iterating over it.
const std::vector<ScheduledNotification>& LocalNotifications::Pending() { return S().pending; }

void LocalNotifications::Save() {
    nlohmann::json j = {{"pending", S().pending}};
    const fs::path file = PendingFile();
    // Written beside the real file and then renamed over it, so a run that dies midway leaves the
    // previous set readable. The inner block closes the stream before the rename.
    const fs::path temp = fs::path(file).concat(".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << j.dump(2) << "\n";
        if (!out) {
            engine::LogWarning("LocalNotifications: the pending set could not be written to " + file.string());
            return;
        }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) engine::LogWarning("LocalNotifications: the pending set could not be written: " + ec.message());
}

void LocalNotifications::ResetStaticState() {
    State& s = S();
    s.delivery.reset();
    s.callback = nullptr;
    s.pending.clear();
    s.initialized = false;
}

std::shared_ptr<Delivery> ChooseDelivery(bool windowed) {
    const char* chosen = std::getenv("GAME_NOTIFICATIONS_BACKEND");
    // The variable wins over `windowed`. Set but empty, it matches neither name, so it warns and
    // records.
    const std::string name = chosen ? chosen : (windowed ? "desktop" : "record");
    if (name == "desktop") return std::make_shared<DesktopDelivery>();
    if (name != "record")
        engine::LogWarning("LocalNotifications: unknown GAME_NOTIFICATIONS_BACKEND '" + name +
                           "'; notifications are only recorded");
    return std::make_shared<RecordingDelivery>();
}

}  // namespace platform::notifications
