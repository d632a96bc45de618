/*
 * Sends diagnostics along two routes: an optional echo to the device log, and crash reports for
 * warnings and errors. Each report is packed with its text and stack trace into an action handed
 * to the current gate, a replaceable function that decides when or whether the action runs; until
 * one is set, the action is dropped with a log line. Plain messages are only echoed. Device-log
 * lines go to a sink if one is installed and to the engine log otherwise.
 */
#include "framework/Trace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "engine/Log.h"
#include "platform/crashreport/CrashReport.h"

namespace {

constexpr const char* kNoGate =
    "Firebase: Intentando hacer Acción de Firebase sin dependencias resueltas y sin instancia de "
    "Firebase_Template";

// Without a gate nothing can be delivered: drop with one device-log line.
void NoGate(std::function<void()>) {
    Trace::DeviceLogError(kNoGate);
}

// Never null: SetGate turns a null gate into NoGate, so callers invoke it unchecked.
std::atomic<Trace::Gate> g_gate{&NoGate};

std::mutex g_sinkMutex;
std::function<void(std::string_view)> g_sink;

std::atomic<int> g_echo{-1};  // -1: not yet read from the environment

// Makes one backtrace_symbols line readable: "game(_Z3foov+0x12) [0x...]" becomes "foo()
// (game+0x12)". A line without parentheses is returned whole, a missing symbol name leaves module
// and offset, and a name that fails to demangle stays mangled.
std::string Demangle(const char* symbol) {
    // "module(mangled+0x12) [0x...]"
    std::string s(symbol);
    auto open = s.find('(');
    auto plus = s.find('+', open == std::string::npos ? 0 : open);
    auto close = s.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return s;
    std::string module = s.substr(0, open);
    if (plus == std::string::npos || plus > close) plus = close;
    std::string mangled = s.substr(open + 1, plus - open - 1);
    std::string offset = s.substr(plus, close - plus);
    if (mangled.empty()) return module + "(" + offset + ")";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
    std::string fn = status == 0 && name ? name.get() : mangled;
    return fn + " (" + module + offset + ")";
}

constexpr int kMaxAlign = 1000000;

bool IsTraceFrame(const std::string& frame) {
    return frame.rfind("Trace::", 0) == 0 ||
           frame.find("(anonymous namespace)::CaptureFrames") == 0;
}

}  // namespace

void Trace::Log(std::string_view log) {
    if (EchoEnabled()) Echo(engine::LogLevel::Info, log);
}

void Trace::LogWarning(std::string_view log) {
    if (EchoEnabled()) Echo(engine::LogLevel::Warning, log);
    // The stack is captured before the gate is called, since the gate may run the action later,
    // when this call stack is gone.
    std::string line = "Warning: " + std::string(log) + "\n" + CaptureStackTrace();
    GetGate()([line = std::move(line)] { platform::CrashReport::Log(line); });
}

void Trace::LogError(std::string_view log) {
    if (EchoEnabled()) Echo(engine::LogLevel::Error, log);
    auto ex = std::make_shared<TraceException>(std::string(log), CaptureStackTrace());
    GetGate()([ex] {
        platform::CrashReport::RecordException("TraceException", ex->what(), ex->StackTrace());
    });
}

std::string Trace::CaptureStackTrace() {
    void* frames[64];
    int n = ::backtrace(frames, 64);
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, n), std::free);
    std::string out;
    // True while still in the leading frames of the tracing code itself; the first outside frame
    // clears it, and any Trace frame further down is kept.
    bool inTrace = true;
    for (int i = 0; i < n; ++i) {
        std::string frame = symbols ? Demangle(symbols.get()[i]) : std::string("?");
        if (inTrace && IsTraceFrame(frame)) continue;
        if (inTrace && i == 0) continue;  // backtrace's own caller frame when names are missing
        inTrace = false;
        out += "  at " + frame + "\n";
    }
    return out;
}

// Replaces "{index,align:spec}" with the argument at that index, ignoring the spec. Doubled braces
// give one, a lone "}" is copied, and a placeholder that cannot be resolved is left as written.
// With args {"ab"}, "{0,4}" gives "  ab", "{0,-4}" gives "ab  " and "{1}" stays "{1}".
std::string Trace::Format(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
            out += '}';
            i += 2;
            continue;
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        // An unclosed brace ends the scan: the rest is copied unchanged.
        std::size_t close = format.find('}', i);
        if (close == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        std::string_view inner = format.substr(i + 1, close - i - 1);
        std::size_t colon = inner.find(':');
        std::string_view head = inner.substr(0, colon);
        std::size_t comma = head.find(',');
        std::string_view indexText = head.substr(0, comma);
        while (!indexText.empty() && indexText.back() == ' ') indexText.remove_suffix(1);
        std::size_t index = 0;
        auto [p, ec] =
            std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
        int align = 0;
        // The number must take up the whole text, so "{0x}" and "{ 0}" fail, as does an index too
        // large for size_t.
        bool ok = ec == std::errc() && p == indexText.data() + indexText.size() &&
                  !indexText.empty() && index < args.size();
        if (ok && comma != std::string_view::npos) {
            std::string_view a = head.substr(comma + 1);
            while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
            while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
            auto [q, ec2] = std::from_chars(a.data(), a.data() + a.size(), align);
            // Widths are small in practice; a wild one (or INT_MIN) stays verbatim.
            ok = ec2 == std::errc() && q == a.data() + a.size() && align > -kMaxAlign &&
                 align < kMaxAlign;
        }
        if (!ok) {
            out.append(format.substr(i, close - i + 1));
        } else {
            const std::string& v = args[index];
            // Width counts bytes, so a multibyte UTF-8 character takes more than one place.
            std::size_t width = static_cast<std::size_t>(align < 0 ? -align : align);
            std::string pad = v.size() < width ? std::string(width - v.size(), ' ') : std::string();
            out += align > 0 ? pad + v : v + pad;
        }
        i = close + 1;
    }
    return out;
}

void Trace::SetGate(Gate gate) {
    g_gate.store(gate ? gate : &NoGate);
}

Trace::Gate Trace::GetGate() {
    return g_gate.load();
}

namespace {

void ToDeviceLog(engine::LogLevel level, std::string_view line) {
    std::function<void(std::string_view)> sink;
    {
        // The sink is copied under the lock and called after its release, so a sink may log again
        // or replace itself without deadlock.
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink)
        sink(line);
    else
        engine::Log(level, line);
}

}  // namespace

void Trace::DeviceLogError(std::string_view line) {
    ToDeviceLog(engine::LogLevel::Error, line);
}

void Trace::Echo(engine::LogLevel level, std::string_view text) {
    ToDeviceLog(level, "[Trace] " + std::string(text));
}

void Trace::SetDeviceLogSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void Trace::SetEcho(bool on) {
    g_echo.store(on ? 1 : 0);
}

bool Trace::EchoEnabled() {
    int v = g_echo.load();
    if (v < 0) {
        const char* env = std::getenv("GAME_TRACE");
        v = env && std::string_view(env) == "1" ? 1 : 0;
        // Stores the environment's answer only if the flag is still -1, so a SetEcho call that got
        // in meanwhile wins; the reload picks up whichever value stands.
        int expected = -1;
        g_echo.compare_exchange_strong(expected, v);
        v = g_echo.load();
    }
    return v == 1;
}
