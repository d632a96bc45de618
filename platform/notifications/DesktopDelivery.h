#pragma once

// The desktop's notification service as the local-notifications package's delivery:
//  - a due notification is sent over the session bus to org.freedesktop.Notifications
//    (`gdbus call ... Notify`), with an action per button and the large image as a hint;
//  - after the game quit, each pending entry becomes a transient user timer
//    (`systemd-run --user --on-calendar=...`) that sends it at its time; withdrawing stops it;
//  - clicks on the ones this run sent are read from `gdbus monitor`'s ActionInvoked signals.
// Every program is started with posix_spawn and an argument vector (never a shell); texts reach
// the bus as quoted GVariant literals, so no title or body can change the call.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/notifications/LocalNotifications.h"

namespace platform::notifications {

class DesktopDelivery : public Delivery {
  public:
    DesktopDelivery();
    ~DesktopDelivery() override;
    DesktopDelivery(const DesktopDelivery&) = delete;
    DesktopDelivery& operator=(const DesktopDelivery&) = delete;

    bool CanDeliver(std::string& why) override;
    bool Show(const ScheduledNotification& n, std::string& error) override;
    bool HandOver(const ScheduledNotification& n, std::string& handle, std::string& error) override;
    void Withdraw(const std::string& handle) override;
    std::vector<ReceivedNotification> TakeClicks() override;

    // The Notify call's arguments after "gdbus" (exposed for tests; nothing is started).
    static std::vector<std::string> NotifyArguments(const ScheduledNotification& n);
    // A text as a GVariant string literal.
    static std::string Quoted(const std::string& text);
    // "YYYY-MM-DD HH:MM:SS UTC" of a UTC instant.
    static std::string CalendarTime(int64_t unixMs);
    // The server's id in the Notify call's answer "(uint32 42,)"; 0 when there is none.
    static uint32_t ParseNotifyAnswer(const std::string& out);
    // An ActionInvoked line of `gdbus monitor`: the server id and the action key.
    static bool ParseActionInvoked(const std::string& line, uint32_t& id, std::string& key);

  private:
    struct Child {
        pid_t pid = -1;
        int out = -1;  // the read end of its standard output; -1: not read
        std::string text;
        ScheduledNotification notification;  // the Notify call's notification
        bool notify = false;
    };
    bool Spawn(const std::string& program, const std::vector<std::string>& args, bool readOutput,
               Child& child, std::string& error);
    void StartMonitor();
    void ReadMonitor(std::vector<ReceivedNotification>& out);
    void ReapChildren();

    std::string gdbus_, systemdRun_, systemctl_;
    std::vector<Child> children_;
    Child monitor_;
    std::string monitorText_;
    std::map<uint32_t, ScheduledNotification> sent_;  // by the server's id
};

// The absolute path of a program on PATH; empty when absent.
std::string FindProgram(const std::string& name);

}  // namespace platform::notifications
