#pragma once

// The one logging facade. Informational lines are discarded; warnings and errors
// go to the crash-report service through the online-services gate, with the stack
// trace of the logging call. Texts start with a module prefix chosen by the caller.
//
//   Trace::Log("GF: loading profile");                       // discarded
//   Trace::LogWarning("RC: no cache, using defaults");       // crash-report log line
//   Trace::LogErrorFormat("GF: level {0} not found", id);    // crash-report non-fatal
//   Trace::LogWarningFormat(this, "GC: {0} left", name);     // the context is ignored
//
// The gate (online/gate) installs itself with SetGate. Without a gate an entry is
// dropped with one line on the device log, never reported again through Trace.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Log.h"

// The non-fatal exception recorded for Trace::LogError; never thrown.
class TraceException : public std::runtime_error {
  public:
    TraceException(const std::string& log, std::string oldStackTrace)
        : std::runtime_error(log), _oldStackTrace(std::move(oldStackTrace)) {}
    const std::string& StackTrace() const { return _oldStackTrace; }
    std::string _oldStackTrace;
};

class Trace {
  public:
    // Hands `action` to the online-services gate.
    using Gate = void (*)(std::function<void()> action);

    // Discarded (echoed to the device log only in developer runs, see SetEcho).
    static void Log(std::string_view log);
    template <typename... Args>
    static void LogFormat(std::string_view format, const Args&... args) {
        if (EchoEnabled()) Log(Format(format, {ToText(args)...}));
    }
    template <typename Ctx, typename... Args>
    requires(std::is_pointer_v<Ctx> &&
             !std::is_convertible_v<
                 Ctx, std::string_view>) static void LogFormat(Ctx, std::string_view format,
                                                               const Args&... args) {
        if (EchoEnabled()) Log(Format(format, {ToText(args)...}));
    }

    [[gnu::noinline]] static void LogWarning(std::string_view log);
    template <typename... Args>
    static void LogWarningFormat(std::string_view format, const Args&... args) {
        LogWarning(Format(format, {ToText(args)...}));
    }
    template <typename Ctx, typename... Args>
    requires(std::is_pointer_v<Ctx> &&
             !std::is_convertible_v<
                 Ctx, std::string_view>) static void LogWarningFormat(Ctx, std::string_view format,
                                                                      const Args&... args) {
        LogWarning(Format(format, {ToText(args)...}));
    }

    [[gnu::noinline]] static void LogError(std::string_view log);
    template <typename... Args>
    static void LogErrorFormat(std::string_view format, const Args&... args) {
        LogError(Format(format, {ToText(args)...}));
    }
    template <typename Ctx, typename... Args>
    requires(std::is_pointer_v<Ctx> &&
             !std::is_convertible_v<
                 Ctx, std::string_view>) static void LogErrorFormat(Ctx, std::string_view format,
                                                                    const Args&... args) {
        LogError(Format(format, {ToText(args)...}));
    }

    // Composite formatting: "{0}", "{1,-5}", "{2:fmt}" (the format part is ignored),
    // "{{" and "}}". A placeholder without an argument stays as written.
    static std::string Format(std::string_view format, const std::vector<std::string>& args);

    // The stack of the caller, leaving out the frames of Trace itself.
    static std::string CaptureStackTrace();

    static void SetGate(Gate gate);
    static Gate GetGate();

    // The device's own log: the engine log, or the sink set here (tests; empty: the engine log).
    static void DeviceLogError(std::string_view line);
    static void SetDeviceLogSink(std::function<void(std::string_view)> sink);

    // Developer echo: when on, every Trace text is also written to the device log,
    // prefixed "[Trace] ". Off unless set here or by the environment variable GAME_TRACE=1.
    static void SetEcho(bool on);
    static bool EchoEnabled();

    static void Echo(engine::LogLevel level, std::string_view text);

    template <typename T>
    static std::string ToText(const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            return value ? "True" : "False";
        } else if constexpr (std::is_same_v<T, char>) {
            return std::string(1, value);
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return std::string(std::string_view(value));
        } else if constexpr (std::is_arithmetic_v<T>) {
            char buf[64];
            auto res = std::to_chars(buf, buf + sizeof buf, value);
            return std::string(buf, res.ptr);
        } else if constexpr (requires(const T& v) { v.ToString(); }) {
            return value.ToString();
        } else {
            std::ostringstream out;
            out << value;
            return out.str();
        }
    }
};
