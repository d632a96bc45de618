#include "engine/Input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

constexpr std::size_t kKeys = static_cast<std::size_t>(KeyCode::Count);

struct State {
    std::array<bool, kKeys> held{};
    std::array<bool, kKeys> down{};
    std::array<bool, kKeys> up{};
    bool pressed = false;
    bool downThisFrame = false;
    bool upThisFrame = false;
    bool movedThisFrame = false;
    Vector2 position;
    Vector2 frameStartPosition;
    std::vector<PointerEvent> events;
    std::vector<PointerEvent> deferred;  // releases held over from the frame of their press
    std::vector<ScriptedEvent> script;
    std::size_t scriptNext = 0;
};
State g_in;

std::size_t Idx(KeyCode k) {
    return static_cast<std::size_t>(k);
}

const char* const kNames[] = {
    "None",   "Escape", "Return", "Space",  "Backspace", "Tab",    "Left",   "Right",  "Up",
    "Down",   "A",      "B",      "C",      "D",         "E",      "F",      "G",      "H",
    "I",      "J",      "K",      "L",      "M",         "N",      "O",      "P",      "Q",
    "R",      "S",      "T",      "U",      "V",         "W",      "X",      "Y",      "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4",    "Alpha5", "Alpha6", "Alpha7", "Alpha8",
    "Alpha9", "F1",     "F2",     "F3",     "F4",        "F5",     "F6",     "F7",     "F8",
    "F9",     "F10",    "F11",    "F12",
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kKeys);

void Apply(const PointerEvent& e) {
    switch (e.phase) {
        case PointerPhase::Down:
            if (g_in.pressed) return;
            g_in.pressed = true;
            g_in.downThisFrame = true;
            break;
        case PointerPhase::Move:
            if (!(e.position == g_in.position)) g_in.movedThisFrame = true;
            break;
        case PointerPhase::Up:
            if (!g_in.pressed) return;
            g_in.pressed = false;
            g_in.upThisFrame = true;
            break;
    }
    g_in.position = e.position;
    g_in.events.push_back(e);
}

}  // namespace

bool Input::GetKey(KeyCode key) {
    return key < KeyCode::Count && g_in.held[Idx(key)];
}
bool Input::GetKeyDown(KeyCode key) {
    return key < KeyCode::Count && g_in.down[Idx(key)];
}
bool Input::GetKeyUp(KeyCode key) {
    return key < KeyCode::Count && g_in.up[Idx(key)];
}

Vector2 Input::PointerPosition() {
    return g_in.position;
}
bool Input::PointerPressed() {
    return g_in.pressed;
}
bool Input::GetMouseButton(int button) {
    return button == 0 && g_in.pressed;
}
bool Input::GetMouseButtonDown(int button) {
    return button == 0 && g_in.downThisFrame;
}
bool Input::GetMouseButtonUp(int button) {
    return button == 0 && g_in.upThisFrame;
}

int Input::TouchCount() {
    return g_in.pressed || g_in.upThisFrame ? 1 : 0;
}

Touch Input::GetTouch(int index) {
    Touch t;
    if (index != 0 || TouchCount() == 0) return t;
    t.position = g_in.position;
    t.deltaPosition = g_in.position - g_in.frameStartPosition;
    if (g_in.downThisFrame)
        t.phase = TouchPhase::Began;
    else if (g_in.upThisFrame)
        t.phase = TouchPhase::Ended;
    else if (g_in.movedThisFrame)
        t.phase = TouchPhase::Moved;
    else
        t.phase = TouchPhase::Stationary;
    return t;
}

const std::vector<PointerEvent>& Input::PointerEvents() {
    return g_in.events;
}

void Input::FeedKey(KeyCode key, bool down) {
    if (key == KeyCode::None || key >= KeyCode::Count) return;
    std::size_t i = Idx(key);
    if (down && !g_in.held[i]) g_in.down[i] = true;
    if (!down && g_in.held[i]) g_in.up[i] = true;
    g_in.held[i] = down;
}

void Input::FeedPointer(PointerPhase phase, Vector2 position) {
    PointerEvent e{phase, position};
    if (!g_in.deferred.empty() || (phase == PointerPhase::Up && g_in.downThisFrame)) {
        g_in.deferred.push_back(e);
        return;
    }
    Apply(e);
}

KeyCode Input::KeyFromName(std::string_view name) {
    for (std::size_t i = 1; i < kKeys; ++i)
        if (name == kNames[i]) return static_cast<KeyCode>(i);
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<KeyCode>(Idx(KeyCode::Alpha0) + static_cast<std::size_t>(name[0] - '0'));
    if (name == "Enter") return KeyCode::Return;
    if (name == "Back") return KeyCode::Escape;
    return KeyCode::None;
}

std::string Input::KeyName(KeyCode key) {
    return key < KeyCode::Count ? kNames[Idx(key)] : "None";
}

void Input::BeginFrame() {
    g_in.down.fill(false);
    g_in.up.fill(false);
    g_in.downThisFrame = g_in.upThisFrame = g_in.movedThisFrame = false;
    g_in.frameStartPosition = g_in.position;
    g_in.events.clear();
    auto deferred = std::move(g_in.deferred);
    g_in.deferred.clear();
    for (auto& e : deferred) FeedPointer(e.phase, e.position);
}

void Input::Reset() {
    g_in = State{};
}

// ---- Scripted input -----------------------------------------------------------------------

namespace {

constexpr long kMaxScriptFrame = 1L << 30;

bool ParseNumber(std::string_view s, float& out) {
    std::string tmp(s);
    char* end = nullptr;
    out = std::strtof(tmp.c_str(), &end);
    return !tmp.empty() && end && *end == '\0' && std::isfinite(out);
}

}  // namespace

bool ScriptedInput::Parse(std::string_view text, std::vector<ScriptedEvent>& out,
                          std::string& error) {
    std::vector<ScriptedEvent> events;
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        long frame = 0;
        auto [p, ec] = std::from_chars(w[0].data(), w[0].data() + w[0].size(), frame);
        // The upper bound leaves room for the release a tap or key adds on the next frame.
        if (ec != std::errc() || p != w[0].data() + w[0].size() || frame < 1 ||
            frame >= kMaxScriptFrame)
            return fail("expected a frame number (1 to " + std::to_string(kMaxScriptFrame - 1) +
                        "), got '" + w[0] + "'");
        if (w.size() < 2) return fail("missing event after the frame number");
        const std::string& what = w[1];
        if (what == "down" || what == "move" || what == "up" || what == "tap") {
            float x = 0, y = 0;
            if (w.size() != 4 || !ParseNumber(w[2], x) || !ParseNumber(w[3], y))
                return fail("'" + what + "' takes two numbers: x y");
            Vector2 pos{x, y};
            using K = ScriptedEvent::Kind;
            if (what == "tap") {
                events.push_back({frame, K::PointerDown, pos, KeyCode::None});
                events.push_back({frame + 1, K::PointerUp, pos, KeyCode::None});
            } else {
                K kind = what == "down"   ? K::PointerDown
                         : what == "move" ? K::PointerMove
                                          : K::PointerUp;
                events.push_back({frame, kind, pos, KeyCode::None});
            }
        } else if (what == "key" || what == "keydown" || what == "keyup") {
            if (w.size() != 3) return fail("'" + what + "' takes one key name");
            KeyCode key = Input::KeyFromName(w[2]);
            if (key == KeyCode::None) return fail("unknown key '" + w[2] + "'");
            using K = ScriptedEvent::Kind;
            if (what != "keyup") events.push_back({frame, K::KeyDown, {}, key});
            if (what == "key") events.push_back({frame + 1, K::KeyUp, {}, key});
            if (what == "keyup") events.push_back({frame, K::KeyUp, {}, key});
        } else {
            return fail("unknown event '" + what + "' (down, move, up, tap, key, keydown, keyup)");
        }
    }
    std::stable_sort(
        events.begin(), events.end(),
        [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
    out = std::move(events);
    return true;
}

bool ScriptedInput::LoadFile(const std::string& path, std::vector<ScriptedEvent>& out,
                             std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read '" + path + "'";
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    if (!Parse(ss.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

void ScriptedInput::Set(std::vector<ScriptedEvent> events) {
    g_in.script = std::move(events);
    g_in.scriptNext = 0;
}

void ScriptedInput::FeedFrame(long frame) {
    auto& s = g_in.script;
    while (g_in.scriptNext < s.size() && s[g_in.scriptNext].frame <= frame) {
        const ScriptedEvent& e = s[g_in.scriptNext++];
        using K = ScriptedEvent::Kind;
        switch (e.kind) {
            case K::PointerDown:
                Input::FeedPointer(PointerPhase::Down, e.position);
                break;
            case K::PointerMove:
                Input::FeedPointer(PointerPhase::Move, e.position);
                break;
            case K::PointerUp:
                Input::FeedPointer(PointerPhase::Up, e.position);
                break;
            case K::KeyDown:
                Input::FeedKey(e.key, true);
                break;
            case K::KeyUp:
                Input::FeedKey(e.key, false);
                break;
        }
    }
}

void ScriptedInput::Clear() {
    g_in.script.clear();
    g_in.scriptNext = 0;
}

}  // namespace engine
