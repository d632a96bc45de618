/*
 * Delivers notifications on a Linux desktop by running gdbus, systemd-run and systemctl as child
 * processes. Show sends one at once, HandOver leaves a later one to a systemd user timer, and
 * Withdraw stops such a timer by its handle. Started calls wait in children_ until ReapChildren
 * collects them, and a finished send files its notification in sent_ under the id the desktop
 * gave. A lasting gdbus monitor prints clicks, which TakeClicks matches against sent_, so it has
 * to be called regularly. Nothing here locks: calls must come from one thread at a time.
 */
#include "platform/notifications/DesktopDelivery.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "engine/Log.h"

extern char** environ;

namespace platform::notifications {

namespace {

constexpr const char* kAppName = "Match Duel";
// Shared by HandOver, which builds handles from it, and OurUnit, which checks them: a handle kept
// from before a change of this prefix could no longer be withdrawn.
constexpr const char* kUnitPrefix = "matchduel-notification-";

// HandOver takes the presence of this socket as the sign that a user service manager runs.
std::string UserServiceManagerSocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    return std::string(runtime) + "/systemd/private";
}

// A unit name of ours: the prefix, then digits and dashes only.
bool OurUnit(const std::string& handle) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the bare prefix is refused as well.
    if (handle.rfind(kUnitPrefix, 0) != 0 || handle.size() == std::strlen(kUnitPrefix)) return false;
    for (std::size_t i = std::strlen(kUnitPrefix); i < handle.size(); ++i)
        if (!(std::isdigit(static_cast<unsigned char>(handle[i])) || handle[i] == '-')) return false;
    return true;
}

}  // namespace

// Gives the full path that posix_spawn needs, since it does not search PATH itself. Empty and
// relative entries are passed over: with "/usr/bin::tools" only /usr/bin is tried.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && dir[0] == '/') {
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

DesktopDelivery::DesktopDelivery()
    : gdbus_(FindProgram("gdbus")), systemdRun_(FindProgram("systemd-run")), systemctl_(FindProgram("systemctl")) {}

DesktopDelivery::~DesktopDelivery() {
    // The monitor does not end by itself, so without the signal the wait would hang.
    if (monitor_.pid > 0) {
        ::kill(monitor_.pid, SIGTERM);
        ::waitpid(monitor_.pid, nullptr, 0);
    }
    if (monitor_.out >= 0) ::close(monitor_.out);
    // The short calls (a send, a timer, a stop) are let finish: a quit must not cut a timer off.
    for (auto& c : children_) {
        // The read end is closed before the wait, so a child blocked on a full pipe cannot hold
        // the wait up.
        if (c.out >= 0) ::close(c.out);
        ::waitpid(c.pid, nullptr, 0);
    }
}

bool DesktopDelivery::CanDeliver(std::string& why) {
    if (gdbus_.empty()) {
        why = "gdbus is not installed";
        return false;
    }
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // Either way to the bus will do: an address in the environment, or the usual socket in the
    // runtime folder.
    if ((!bus || !*bus) && !(runtime && std::filesystem::exists(std::string(runtime) + "/bus", ec))) {
        why = "there is no session bus";
        return false;
    }
    return true;
}

std::string DesktopDelivery::Quoted(const std::string& text) {
    std::string out = "'";
    // The byte must be unsigned: as a signed char, each byte of a non-ASCII UTF-8 letter would be
    // below 0x20 and be escaped as a control character.
    for (unsigned char c : text) {
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

// The values after the method name stand in the order of Notify's parameters. Show passes this
// list to gdbus directly, and HandOver puts it behind systemd-run's own arguments.
std::vector<std::string> DesktopDelivery::NotifyArguments(const ScheduledNotification& n) {
    // A flat list of key and label pairs. 'default' is the key reported for a click on the
    // notification itself; a button with key yes and text Play makes it ['default', '', 'yes',
    // 'Play'].
    std::string actions = "['default', ''";
    for (const auto& b : n.buttons) actions += ", " + Quoted(b.key) + ", " + Quoted(b.text);
    actions += "]";
    std::string hints = "{'urgency': <byte 1>";
    if (auto it = n.userData.find("image_url"); it != n.userData.end() && !it->second.empty())
        hints += ", 'image-path': <" + Quoted(it->second) + ">";
    hints += "}";
    return {"call",       "--session",
            "--dest",     "org.freedesktop.Notifications",
            "--object-path", "/org/freedesktop/Notifications",
            "--method",   "org.freedesktop.Notifications.Notify",
            Quoted(kAppName), "0", "''", Quoted(n.title), Quoted(n.body), actions, hints, "-1"};
}

// Whole seconds only: 1500 gives "1970-01-01 00:00:01 UTC". The zone is spelled out because
// systemd would otherwise read the time as local.
std::string DesktopDelivery::CalendarTime(int64_t unixMs) {
    const std::time_t secs = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// An answer of "(uint32 42,)" gives 42, as the number ends at the comma. 0 stands for no id, and
// ReapChildren takes it as a refusal.
uint32_t DesktopDelivery::ParseNotifyAnswer(const std::string& out) {
    const auto at = out.find("uint32 ");
    if (at == std::string::npos) return 0;
    return static_cast<uint32_t>(std::strtoul(out.c_str() + at + 7, nullptr, 10));
}

// Reads a monitor line ending in "ActionInvoked (uint32 42, 'yes')" as id 42 and key yes. The id
// may already be written when this returns false, so callers use neither value then.
bool DesktopDelivery::ParseActionInvoked(const std::string& line, uint32_t& id, std::string& key) {
    const auto at = line.find("org.freedesktop.Notifications.ActionInvoked (uint32 ");
    if (at == std::string::npos) return false;
    const char* p = line.c_str() + at + std::strlen("org.freedesktop.Notifications.ActionInvoked (uint32 ");
    char* end = nullptr;
    id = static_cast<uint32_t>(std::strtoul(p, &end, 10));
    const auto open = line.find('\'', static_cast<std::size_t>(end - line.c_str()));
    const auto close = open == std::string::npos ? std::string::npos : line.rfind('\'');
    // Equal positions mean the line holds a single quote mark, so there is no closed key.
    if (open == std::string::npos || close == open) return false;
    key = line.substr(open + 1, close - open - 1);
    return true;
}

// True means the program was started, not that it succeeded. The caller then owns the child and
// has to keep it until it is waited for and its pipe closed.
bool DesktopDelivery::Spawn(const std::string& program, const std::vector<std::string>& args,
                            bool readOutput, Child& child, std::string& error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readOutput) {
        // Close-on-exec keeps both ends out of children started later; the copy made as descriptor
        // 1 does not carry the flag, so this child keeps its output.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            error = std::strerror(errno);
            posix_spawn_file_actions_destroy(&actions);
            return false;
        }
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // The children need this process's environment to find the session bus and the user service
    // manager.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the write end; one kept open here would leak with each call
    // and hide the end of the output.
    if (readOutput) ::close(fds[1]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        if (readOutput) ::close(fds[0]);
        error = program + ": " + std::strerror(rc);
        return false;
    }
    child.pid = pid;
    child.out = readOutput ? fds[0] : -1;
    // The readers poll; a blocking read on the monitor would stop the caller until the next signal
    // came.
    if (child.out >= 0) ::fcntl(child.out, F_SETFL, ::fcntl(child.out, F_GETFL) | O_NONBLOCK);
    return true;
}

// True says that the send is on its way. A refusal by the desktop shows up later, as a warning
// from ReapChildren.
bool DesktopDelivery::Show(const ScheduledNotification& n, std::string& error) {
    if (gdbus_.empty()) {
        error = "gdbus is not installed";
        return false;
    }
    // Signals are not repeated for a late listener, so the monitor is started ahead of the send.
    StartMonitor();
    Child child;
    child.notification = n;
    child.notify = true;
    if (!Spawn(gdbus_, NotifyArguments(n), true, child, error)) return false;
    children_.push_back(std::move(child));
    return true;
}

// On true, a filled handle names the timer for Withdraw, and an empty one means the notification
// was due and is being shown now. On false the handle means nothing.
bool DesktopDelivery::HandOver(const ScheduledNotification& n, std::string& handle, std::string& error) {
    std::error_code ec;
    if (systemdRun_.empty() || gdbus_.empty() || !std::filesystem::exists(UserServiceManagerSocket(), ec)) {
        error = "no user service manager runs here";
        return false;
    }
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    if (n.deliverAtUnixMs <= nowMs) {
        // A timer set in the past would never fire: it is shown before the game goes.
        if (!Show(n, error)) return false;
        handle.clear();
        return true;
    }
    // At 1700000000000 with id 5 the name is matchduel-notification-1700000000000-5. The time
    // keeps a later handing over of the same id from meeting a unit name still in use.
    handle = kUnitPrefix + std::to_string(nowMs) + "-" + std::to_string(n.id);
    // The lone "--" ends systemd-run's own options; what follows is the command the timer runs.
    std::vector<std::string> args{"--user", "--quiet", "--collect", "--unit=" + handle,
                                  "--on-calendar=" + CalendarTime(n.deliverAtUnixMs),
                                  "--timer-property=AccuracySec=1s", "--", gdbus_};
    for (auto& a : NotifyArguments(n)) args.push_back(std::move(a));
    Child child;
    if (!Spawn(systemdRun_, args, false, child, error)) return false;
    children_.push_back(std::move(child));
    return true;
}

// An empty handle, as HandOver gives for one shown at once, fails the name check and nothing
// happens. The stop itself runs on in the background, and its exit status is not looked at.
void DesktopDelivery::Withdraw(const std::string& handle) {
    if (!OurUnit(handle) || systemctl_.empty()) return;
    Child child;
    std::string error;
    if (!Spawn(systemctl_, {"--user", "--quiet", "stop", handle + ".timer"}, false, child, error))
        engine::LogWarning("LocalNotifications: " + error);
    else
        children_.push_back(std::move(child));
}

void DesktopDelivery::StartMonitor() {
    // Every Show comes through here, so a monitor that was started before is kept.
    if (monitor_.pid > 0 || gdbus_.empty()) return;
    std::string error;
    if (!Spawn(gdbus_, {"monitor", "--session", "--dest", "org.freedesktop.Notifications",
                        "--object-path", "/org/freedesktop/Notifications"},
               true, monitor_, error))
        engine::LogWarning("LocalNotifications: clicks cannot be read: " + error);
}

void DesktopDelivery::ReadMonitor(std::vector<ReceivedNotification>& out) {
    if (monitor_.out < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t got = ::read(monitor_.out, buf, sizeof buf);
        // Nothing to read at present also ends the loop, as the pipe does not block.
        if (got <= 0) break;
        monitorText_.append(buf, static_cast<std::size_t>(got));
    }
    // Only whole lines are taken; a piece without its line end stays in monitorText_ for the next
    // call.
    for (std::size_t nl; (nl = monitorText_.find('\n')) != std::string::npos;) {
        const std::string line = monitorText_.substr(0, nl);
        monitorText_.erase(0, nl + 1);
        uint32_t id = 0;
        std::string key;
        if (!ParseActionInvoked(line, id, key)) continue;
        auto it = sent_.find(id);
        if (it == sent_.end()) continue;  // another program's notification
        ReceivedNotification r;
        r.notification = it->second;
        r.clicked = true;
        // The key 'default' matches no button unless one uses that key, and buttonIndex then keeps
        // its initial value.
        for (std::size_t i = 0; i < it->second.buttons.size(); ++i)
            if (it->second.buttons[i].key == key) r.buttonIndex = static_cast<int>(i);
        out.push_back(std::move(r));
    }
}

void DesktopDelivery::ReapChildren() {
    for (auto it = children_.begin(); it != children_.end();) {
        // Emptied before the wait, since a child stuck on a full pipe could never exit.
        if (it->out >= 0) {
            char buf[256];
            ssize_t got;
            while ((got = ::read(it->out, buf, sizeof buf)) > 0) it->text.append(buf, static_cast<std::size_t>(got));
        }
        int status = 0;
        if (::waitpid(it->pid, &status, WNOHANG) != it->pid) {
            ++it;
            continue;
        }
        // Picks up what the child wrote between the read above and its exit; the id may be in it.
        if (it->out >= 0) {
            char buf[256];
            ssize_t got;
            while ((got = ::read(it->out, buf, sizeof buf)) > 0) it->text.append(buf, static_cast<std::size_t>(got));
            ::close(it->out);
        }
        if (it->notify) {
            if (const uint32_t id = ParseNotifyAnswer(it->text)) sent_[id] = it->notification;
            else engine::LogWarning("LocalNotifications: the desktop did not take notification " +
                                    std::to_string(it->notification.id));
        }
        it = children_.erase(it);
    }
}

// Reaping comes first so that a fresh notification's id is in sent_ before its click is looked up;
// the other way round, that click would be dropped as another program's.
std::vector<ReceivedNotification> DesktopDelivery::TakeClicks() {
    ReapChildren();
    std::vector<ReceivedNotification> out;
    ReadMonitor(out);
    return out;
}

}  // namespace platform::notifications
