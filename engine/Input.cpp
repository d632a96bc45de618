/*
 * Holds the keyboard, touch and pointer state of one frame in a single global, which the Feed
 * functions write and the query functions read. BeginFrame must run before a frame's input is fed,
 * because it wipes the marks that last one frame and then replays touch events held over from the
 * frame before. Touch input goes through FeedTouch, which either postpones an event or hands it to
 * Apply, and events of the primary finger also drive the pointer. Scripts are parsed into a list
 * sorted by frame, and FeedFrame sends the due entries through the same Feed functions, or to
 * Screen for size and safe-area changes.
 */
#include "engine/Input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "engine/Screen.h"

namespace engine {
namespace {

// Count comes last in KeyCode, so this is the number of real values including None, which occupies
// slot 0 of the arrays.
constexpr std::size_t kKeys = static_cast<std::size_t>(KeyCode::Count);

// One tracked touch. Only pressed and position carry over between frames; BeginFrame clears the
// other marks and moves frameStart up to position. A lifted finger stays listed with pressed false
// until then, so its end can still be queried.
struct Finger {
    int id = 0;
    bool pressed = false;
    bool down = false;  // this frame
    bool up = false;
    bool moved = false;
    bool canceled = false;
    Vector2 position;
    Vector2 frameStart;
};

// PointerEvent carries no finger id, so a postponed event has to keep it alongside.
struct FingerEvent {
    int finger;
    PointerEvent event;
};

// Everything Reset restores to defaults, including the active script and the multi-touch setting.
struct State {
    std::array<bool, kKeys> held{};
    std::array<bool, kKeys> down{};
    std::array<bool, kKeys> up{};
    std::vector<Finger> fingers;  // press order; ended ones until the next frame
    int primary = -1;             // finger id the pointer follows, -1 when none
    bool multiTouch = true;
    std::string typed;         // this frame's text
    bool textFocus = false;    // a text field holds the keyboard
    bool textFocusFrame = false;   // ... or held it at some time this frame
    Vector2 position;  // the pointer
    std::vector<PointerEvent> events;
    std::vector<FingerEvent> deferred;  // events held over to the next frame
    std::vector<ScriptedEvent> script;
    // Index of the first script event not fed yet.
    std::size_t scriptNext = 0;
};
State g_in;

std::size_t Idx(KeyCode k) {
    return static_cast<std::size_t>(k);
}

// Indexed by the numeric value of KeyCode, so the order here must match the enum.
const char* const kNames[] = {
    "None",   "Escape", "Return", "Space",  "Backspace", "Tab",    "Left",   "Right",  "Up",
    "Down",   "A",      "B",      "C",      "D",         "E",      "F",      "G",      "H",
    "I",      "J",      "K",      "L",      "M",         "N",      "O",      "P",      "Q",
    "R",      "S",      "T",      "U",      "V",         "W",      "X",      "Y",      "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4",    "Alpha5", "Alpha6", "Alpha7", "Alpha8",
    "Alpha9", "F1",     "F2",     "F3",     "F4",        "F5",     "F6",     "F7",     "F8",
    "F9",     "F10",    "F11",    "F12",
};
// Compares only the number of names with the enum; a name in the wrong position still compiles.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kKeys);

// The result points into g_in.fingers, so adding or erasing a finger invalidates it.
Finger* FindFinger(int id) {
    for (Finger& f : g_in.fingers)
        if (f.id == id) return &f;
    return nullptr;
}

// Still finds the primary finger in the frame it lifts, which is how GetMouseButtonUp sees the
// release. Callers that need a held finger must also test pressed.
const Finger* PrimaryFinger() {
    return g_in.primary < 0 ? nullptr : FindFinger(g_in.primary);
}

// Drops events of fingers other than the primary one, so a second finger never moves the pointer.
void PushPointer(int id, const PointerEvent& e) {
    if (id != g_in.primary) return;
    g_in.position = e.position;
    g_in.events.push_back(e);
}

// Applies one event at once; FeedTouch has already postponed those that must wait. A Down for a
// finger already held, and an Up for one that is not, change nothing. The second case covers a
// real release that arrives after CancelTouches has ended the touch.
void Apply(int id, const PointerEvent& e) {
    Finger* f = FindFinger(id);
    switch (e.phase) {
        case PointerPhase::Down:
            if (f && f->pressed) return;
            if (!f) {
                g_in.fingers.push_back(Finger{});
                // Taken again after push_back, which may have moved the whole vector.
                f = &g_in.fingers.back();
            }
            *f = Finger{};
            f->id = id;
            f->pressed = f->down = true;
            f->position = f->frameStart = e.position;
            // Must come before PushPointer, which would otherwise drop this Down. Only a Down
            // claims the primary role: if fingers 0 and 1 are held and 0 lifts, finger 1 remains a
            // touch but does not take over the pointer.
            if (g_in.primary < 0) g_in.primary = id;
            PushPointer(id, e);
            return;
        case PointerPhase::Move:
            if (!f || !f->pressed) {
                // The mouse hovering: the pointer moves when no finger holds it.
                if (id == 0 && g_in.primary < 0) {
                    // Written directly because PushPointer compares the id with primary, which is
                    // -1 while hovering.
                    g_in.position = e.position;
                    g_in.events.push_back(e);
                }
                return;
            }
            // A Move to the same position leaves the finger stationary, though it is still pushed
            // as a pointer event.
            if (!(e.position == f->position)) f->moved = true;
            f->position = e.position;
            PushPointer(id, e);
            return;
        case PointerPhase::Up:
            if (!f || !f->pressed) return;
            f->pressed = false;
            f->up = true;
            f->position = e.position;
            PushPointer(id, e);
            return;
    }
}

// Keeps a press and its release in different frames, and keeps each finger's events in order: once
// one is postponed, its later ones must wait too. With Down, Up, Down all fed in frame 5, the
// first Down applies in frame 5, the Up in frame 6 and the second Down in frame 7.
bool MustDefer(int id, PointerPhase phase) {
    for (const FingerEvent& d : g_in.deferred)
        if (d.finger == id) return true;
    const Finger* f = FindFinger(id);
    if (!f) return false;
    return (phase == PointerPhase::Up && f->down) || (phase == PointerPhase::Down && f->up);
}

}  // namespace

bool Input::GetKey(KeyCode key) {
    // The range test also guards the array access, as Count would index one past the end.
    return key < KeyCode::Count && g_in.held[Idx(key)];
}
bool Input::GetKeyDown(KeyCode key) {
    return key < KeyCode::Count && g_in.down[Idx(key)];
}
bool Input::BackKeyDown() {
    return GetKeyDown(KeyCode::Escape) && !g_in.textFocusFrame;
}
const std::string& Input::TypedText() {
    return g_in.typed;
}
void Input::SetTextFocus(bool held) {
    g_in.textFocus = held;
    // Letting go leaves this mark set until BeginFrame, so an Escape that closes a text field does
    // not also count as the back key in that frame.
    if (held) g_in.textFocusFrame = true;
}
bool Input::TextFocus() {
    return g_in.textFocus;
}
void Input::FeedText(std::string_view utf8) {
    // Appends, so several feeds within one frame join into one string.
    g_in.typed += utf8;
}
bool Input::GetKeyUp(KeyCode key) {
    return key < KeyCode::Count && g_in.up[Idx(key)];
}

Vector2 Input::PointerPosition() {
    return g_in.position;
}
bool Input::PointerPressed() {
    const Finger* f = PrimaryFinger();
    return f && f->pressed;
}
bool Input::GetMouseButton(int button) {
    return button == 0 && PointerPressed();
}
bool Input::GetMouseButtonDown(int button) {
    const Finger* f = PrimaryFinger();
    return button == 0 && f && f->down;
}
bool Input::GetMouseButtonUp(int button) {
    const Finger* f = PrimaryFinger();
    return button == 0 && f && (f->up || f->canceled);
}

int Input::TouchCount() {
    if (!g_in.multiTouch) return PrimaryFinger() ? 1 : 0;
    // Includes fingers that lifted this frame, so a loop over the touches gets to see their last
    // phase.
    return static_cast<int>(g_in.fingers.size());
}

Touch Input::GetTouch(int index) {
    Touch t;
    const Finger* f = nullptr;
    if (!g_in.multiTouch) {
        if (index == 0) f = PrimaryFinger();
    } else if (index >= 0 && index < static_cast<int>(g_in.fingers.size())) {
        f = &g_in.fingers[static_cast<std::size_t>(index)];
    }
    if (!f) return t;
    t.fingerId = f->id;
    t.position = f->position;
    // Movement over the whole frame, not since the last event. A finger that goes down at (10, 10)
    // and moves to (14, 10) in the same frame reports (4, 0).
    t.deltaPosition = f->position - f->frameStart;
    // The order of the tests matters because several marks can be set together. A new finger that
    // also moved is Began, and Canceled must be tested before Ended because CancelTouches sets
    // both marks.
    if (f->down)
        t.phase = TouchPhase::Began;
    else if (f->canceled)
        t.phase = TouchPhase::Canceled;
    else if (f->up)
        t.phase = TouchPhase::Ended;
    else if (f->moved)
        t.phase = TouchPhase::Moved;
    else
        t.phase = TouchPhase::Stationary;
    return t;
}

bool Input::MultiTouchEnabled() {
    return g_in.multiTouch;
}
// Changes only what TouchCount and GetTouch report; the other fingers are still tracked and
// reappear when it is turned on again.
void Input::SetMultiTouchEnabled(bool enabled) {
    g_in.multiTouch = enabled;
}

const std::vector<PointerEvent>& Input::PointerEvents() {
    return g_in.events;
}

// Down and up marks are set only when the held state changes, so a repeated key-down while the key
// is held gives no new press. Unlike touches, a press and release in one frame are not spread out:
// both marks are set and held ends false.
void Input::FeedKey(KeyCode key, bool down) {
    if (key == KeyCode::None || key >= KeyCode::Count) return;
    std::size_t i = Idx(key);
    if (down && !g_in.held[i]) g_in.down[i] = true;
    if (!down && g_in.held[i]) g_in.up[i] = true;
    g_in.held[i] = down;
}

void Input::FeedPointer(PointerPhase phase, Vector2 position) {
    FeedTouch(0, phase, position);
}

void Input::FeedTouch(int fingerId, PointerPhase phase, Vector2 position) {
    // Negative ids are refused because a primary of -1 means that no finger has the role.
    if (fingerId < 0) return;
    PointerEvent e{phase, position};
    if (MustDefer(fingerId, phase)) {
        g_in.deferred.push_back({fingerId, e});
        return;
    }
    Apply(fingerId, e);
}

void Input::CancelTouches() {
    // Without this, a postponed Down would start a new touch in the next frame.
    g_in.deferred.clear();
    for (Finger& f : g_in.fingers) {
        // A finger that already lifted this frame keeps its normal end.
        if (!f.pressed) continue;
        f.pressed = false;
        f.canceled = f.up = true;
        // The pointer has no cancel phase, so its readers are told of the end by an Up at the last
        // position.
        PushPointer(f.id, PointerEvent{PointerPhase::Up, f.position});
    }
}

// Matching is case-sensitive. Digits are accepted as short forms, so "7" gives Alpha0 + 7 =
// Alpha7, and "Enter" and "Back" are aliases that KeyName never returns.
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
    g_in.typed.clear();
    g_in.textFocusFrame = g_in.textFocus;
    g_in.down.fill(false);
    g_in.up.fill(false);
    // Removes fingers that ended last frame. This must precede the primary check below, which
    // frees the role once its finger is gone.
    std::erase_if(g_in.fingers, [](const Finger& f) { return !f.pressed; });
    if (!PrimaryFinger()) g_in.primary = -1;
    for (Finger& f : g_in.fingers) {
        f.down = f.up = f.moved = f.canceled = false;
        f.frameStart = f.position;
    }
    g_in.events.clear();
    // Taken out of the state first, because FeedTouch may postpone an event again and append to
    // the list during the loop. MustDefer also has to find the list empty, or it would postpone
    // every replayed event again.
    auto deferred = std::move(g_in.deferred);
    g_in.deferred.clear();
    for (auto& d : deferred) FeedTouch(d.finger, d.event.phase, d.event.position);
}

void Input::Reset() {
    g_in = State{};
}

// ---- Scripted input -----------------------------------------------------------------------

namespace {

// Exclusive limit. A release one frame after the highest allowed frame still fits a 32-bit long.
constexpr long kMaxScriptFrame = 1L << 30;
constexpr long kMaxFinger = 9;

// Accepts only text that is a number to its last character, so "12px" fails, as do infinities, NaN
// and values too large for a float. The copy supplies the terminating zero strtof needs.
bool ParseNumber(std::string_view s, float& out) {
    std::string tmp(s);
    char* end = nullptr;
    out = std::strtof(tmp.c_str(), &end);
    return !tmp.empty() && end && *end == '\0' && std::isfinite(out);
}

// Both halves must be read completely, so "1920x" and "1x2x3" fail. The outputs are written only
// on success.
bool ParseSize(std::string_view s, int& width, int& height) {
    auto x = s.find('x');
    if (x == std::string_view::npos) return false;
    long w = 0, h = 0;
    auto [p1, e1] = std::from_chars(s.data(), s.data() + x, w);
    auto [p2, e2] = std::from_chars(s.data() + x + 1, s.data() + s.size(), h);
    if (e1 != std::errc() || p1 != s.data() + x || e2 != std::errc() ||
        p2 != s.data() + s.size() || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool ParseRect(std::string_view s, Rect& out) {
    float v[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The fourth number takes all the remaining text, so a fifth value, as in "1,2,3,4,5",
        // leaves "4,5" and fails in ParseNumber.
        std::size_t comma = i < 3 ? s.find(',', start) : s.size();
        if (comma == std::string_view::npos) return false;
        if (!ParseNumber(s.substr(start, comma - start), v[i]) || v[i] < 0) return false;
        start = comma + 1;
    }
    if (start != s.size() + 1) return false;
    out = Rect{v[0], v[1], v[2], v[3]};
    return true;
}

// "<frame> text STRING": the frame, one space, "text", one space and the rest of the line.
bool TextLine(const std::string& line, std::string& frame, std::string& text) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    const std::size_t gap = line.find(' ', start);
    if (gap == std::string::npos || line.compare(gap, 6, " text ") != 0 || line[start] == '#') return false;
    frame = line.substr(start, gap - start);
    text = line.substr(gap + 6);
    // Files are read in binary mode, so a Windows line ending leaves its carriage return here.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return true;
}

}  // namespace

bool ScriptedInput::Parse(std::string_view text, std::vector<ScriptedEvent>& out,
                          std::string& error) {
    // Collected separately so that out stays untouched when a later line fails.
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
        // Tested before the comment is cut and the line split into words, since either step would
        // alter the typed text, for instance by losing a '#' or a double space.
        if (std::string first, raw; TextLine(line, first, raw)) {
            long frame = 0;
            auto [p, ec] = std::from_chars(first.data(), first.data() + first.size(), frame);
            if (ec != std::errc() || p != first.data() + first.size() || frame < 1 || frame >= kMaxScriptFrame)
                return fail("expected a frame number (1 to " + std::to_string(kMaxScriptFrame - 1) +
                            "), got '" + first + "'");
            if (raw.empty()) return fail("'text' takes the text to type after one space");
            ScriptedEvent e{frame, ScriptedEvent::Kind::Text, {}, KeyCode::None, 0};
            e.text = std::move(raw);
            events.push_back(std::move(e));
            continue;
        }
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
            long pointer = 0;
            if (w.size() < 4 || w.size() > 5 || !ParseNumber(w[2], x) || !ParseNumber(w[3], y))
                return fail("'" + what + "' takes two numbers and an optional finger: x y [n]");
            if (w.size() == 5) {
                auto [q, ec2] = std::from_chars(w[4].data(), w[4].data() + w[4].size(), pointer);
                if (ec2 != std::errc() || q != w[4].data() + w[4].size() || pointer < 0 ||
                    pointer > kMaxFinger)
                    return fail("the finger number must be 0 to " + std::to_string(kMaxFinger) +
                                ", got '" + w[4] + "'");
            }
            Vector2 pos{x, y};
            const int finger = static_cast<int>(pointer);
            using K = ScriptedEvent::Kind;
            if (what == "tap") {
                // The release is stored right after the press although it belongs to the next
                // frame, so the list is not in frame order until the sort at the end.
                events.push_back({frame, K::PointerDown, pos, KeyCode::None, finger});
                events.push_back({frame + 1, K::PointerUp, pos, KeyCode::None, finger});
            } else {
                K kind = what == "down"   ? K::PointerDown
                         : what == "move" ? K::PointerMove
                                          : K::PointerUp;
                events.push_back({frame, kind, pos, KeyCode::None, finger});
            }
        } else if (what == "screen") {
            int width = 0, height = 0;
            if (w.size() != 3 || !ParseSize(w[2], width, height))
                return fail("'screen' takes WIDTHxHEIGHT in pixels (1 to 16384 each)");
            ScriptedEvent e{frame, ScriptedEvent::Kind::ScreenSize, {}, KeyCode::None, 0};
            // The pixel size travels in the rect as floats, which hold whole numbers up to 16384
            // exactly, so FeedFrame can cast it back without loss.
            e.rect = Rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
            events.push_back(e);
        } else if (what == "safe-area") {
            Rect r;
            if (w.size() != 3 || !ParseRect(w[2], r))
                return fail("'safe-area' takes x,y,width,height in pixels (no negative numbers)");
            ScriptedEvent e{frame, ScriptedEvent::Kind::SafeArea, {}, KeyCode::None, 0};
            e.rect = r;
            events.push_back(e);
        } else if (what == "key" || what == "keydown" || what == "keyup") {
            if (w.size() != 3) return fail("'" + what + "' takes one key name");
            KeyCode key = Input::KeyFromName(w[2]);
            if (key == KeyCode::None) return fail("unknown key '" + w[2] + "'");
            using K = ScriptedEvent::Kind;
            if (what != "keyup") events.push_back({frame, K::KeyDown, {}, key});
            if (what == "key") events.push_back({frame + 1, K::KeyUp, {}, key});
            if (what == "keyup") events.push_back({frame, K::KeyUp, {}, key});
        } else if (what == "text") {
            // Reached when TextLine did not accept the line, for example "70 text" with nothing
            // after it.
            return fail("'text' takes the text to type after one space");
        } else {
            return fail("unknown event '" + what +
                        "' (down, move, up, tap, key, keydown, keyup, text, screen, safe-area)");
        }
    }
    // Stable, so events of one frame keep the order of the script. With "20 tap 5 5" followed by
    // "21 down 5 5", the tap's release in frame 21 still comes before the new press.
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
    // An empty file is valid and gives an empty script.
    ss << f.rdbuf();
    if (!Parse(ss.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// The events must already be sorted by frame, as Parse leaves them; nothing is sorted here.
void ScriptedInput::Set(std::vector<ScriptedEvent> events) {
    g_in.script = std::move(events);
    g_in.scriptNext = 0;
}

void ScriptedInput::FeedFrame(long frame) {
    auto& s = g_in.script;
    // Stops at the first event of a later frame. Using <= also feeds events whose frame was passed
    // over: with events at 3 and 5, a first call for frame 5 feeds both.
    while (g_in.scriptNext < s.size() && s[g_in.scriptNext].frame <= frame) {
        const ScriptedEvent& e = s[g_in.scriptNext++];
        using K = ScriptedEvent::Kind;
        switch (e.kind) {
            case K::PointerDown:
                Input::FeedTouch(e.pointer, PointerPhase::Down, e.position);
                break;
            case K::PointerMove:
                Input::FeedTouch(e.pointer, PointerPhase::Move, e.position);
                break;
            case K::PointerUp:
                Input::FeedTouch(e.pointer, PointerPhase::Up, e.position);
                break;
            case K::ScreenSize:
                Screen::SetSize(static_cast<int>(e.rect.width), static_cast<int>(e.rect.height));
                break;
            case K::SafeArea: {
                // Tested against the screen size at this moment, so a 'screen' line that makes
                // room for the area must come before it in the script.
                if (!Screen::SetSafeArea(e.rect))
                    LogError("ScriptedInput: frame " + std::to_string(e.frame) +
                             ": the safe area lies outside the " + std::to_string(Screen::Width()) +
                             "x" + std::to_string(Screen::Height()) + " screen; ignored");
                break;
            }
            case K::KeyDown:
                Input::FeedKey(e.key, true);
                break;
            case K::KeyUp:
                Input::FeedKey(e.key, false);
                break;
            case K::Text:
                Input::FeedText(e.text);
                break;
        }
    }
}

// Drops the events not fed yet, but keys and fingers the script has already pressed stay held.
void ScriptedInput::Clear() {
    g_in.script.clear();
    g_in.scriptNext = 0;
}

}  // namespace engine
