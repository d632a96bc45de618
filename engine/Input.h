#pragma once

// Input state of the current frame, fed by the window backend or by scripted input.
//   if (engine::Input::BackKeyDown()) CloseTopPopUp();      // Escape went down this frame
//   for (int i = 0; i < engine::Input::TouchCount(); ++i) {
//       engine::Touch t = engine::Input::GetTouch(i);        // in the order the fingers went down
//       if (t.phase == engine::TouchPhase::Began) ...
//   }
// Positions are screen pixels with the origin at the bottom left, y up. Touches are fingers on
// a touch screen, the mouse as finger 0 and, on the desktop, a second finger mirrored about the
// left press while the right button is held. The pointer (PointerEvents, PointerPosition, the
// mouse-button queries) follows the first finger: the one that went down while no other was,
// until it lifts. With multi-touch off only that finger is reported as a touch. A press and
// release of one finger within one frame are spread over two frames (the release arrives next
// frame) so that every press is seen.

#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace engine {

enum class KeyCode {
    None,
    Escape,
    Return,
    Space,
    Backspace,
    Tab,
    Left,
    Right,
    Up,
    Down,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count,
};

enum class PointerPhase { Down, Move, Up };

struct PointerEvent {
    PointerPhase phase;
    Vector2 position;
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Stationary;
};

class Input {
  public:
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // The back key (Escape on the desktop) went down this frame. Not while a text field holds
    // the keyboard, nor in the frame it let go of it: Escape then belongs to the field.
    static bool BackKeyDown();

    // Text typed this frame (UTF-8, in order), for the text field that holds the keyboard.
    static const std::string& TypedText();
    // A text field takes (true) or lets go of (false) the keyboard; the window backend turns
    // the desktop's text input on while one holds it.
    static void SetTextFocus(bool held);
    static bool TextFocus();

    static Vector2 PointerPosition();
    static bool PointerPressed();
    // Button 0 is the pointer; other buttons are never pressed.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static int TouchCount();
    // Touch `index` in press order; a default Touch when out of range.
    static Touch GetTouch(int index);
    // On by default; off: only the first finger is reported (TouchCount at most 1).
    static bool MultiTouchEnabled();
    static void SetMultiTouchEnabled(bool enabled);
    // This frame's pointer events in order (for pointer-event dispatch).
    static const std::vector<PointerEvent>& PointerEvents();

    // Feeding: backends, scripted input and tests.
    static void FeedKey(KeyCode key, bool down);
    static void FeedText(std::string_view utf8);
    static void FeedPointer(PointerPhase phase, Vector2 position);  // finger 0
    static void FeedTouch(int fingerId, PointerPhase phase, Vector2 position);
    // Ends every touch this frame with the phase Canceled (the window lost the pointer).
    static void CancelTouches();

    static KeyCode KeyFromName(std::string_view name);  // KeyCode::None when unknown
    static std::string KeyName(KeyCode key);

    // Engine use: starts the frame's input state.
    static void BeginFrame();
    static void Reset();
};

// Input read from a script: one event per line, "<frame> <what> [args]", '#' starts a comment.
//   12 down 540 960      pointer pressed at (540, 960)
//   13 move 600 960
//   14 up 600 960
//   20 tap 540 300       down at frame 20, up at frame 21
//   30 key Escape        key down at frame 30, up at frame 31
//   40 keydown Space / 41 keyup Space
//   12 down 300 900 1    an optional last number names the finger (0 when absent)
//   50 screen 1920x1080  the screen takes a new size (a rotation or a window resize)
//   60 safe-area 0,80,1080,1740   the safe area changes (pixels, origin bottom left)
//   70 text 12 ab        "12 ab" typed: the rest of the line after one space, as it stands
//                        (a '#' there is part of the text)
// Frames count from 1 (the first frame run).
struct ScriptedEvent {
    long frame = 0;
    enum class Kind {
        PointerDown,
        PointerMove,
        PointerUp,
        KeyDown,
        KeyUp,
        ScreenSize,  // rect.width x rect.height
        SafeArea,    // rect
        Text         // text
    } kind = Kind::PointerDown;
    Vector2 position;
    KeyCode key = KeyCode::None;
    int pointer = 0;
    Rect rect{};
    std::string text{};
};

class ScriptedInput {
  public:
    // Parses a script; on failure returns false and sets error to "line N: ...".
    static bool Parse(std::string_view text, std::vector<ScriptedEvent>& out, std::string& error);
    static bool LoadFile(const std::string& path, std::vector<ScriptedEvent>& out,
                         std::string& error);
    // Replaces the active script; events are fed at the input phase of their frame.
    static void Set(std::vector<ScriptedEvent> events);
    static void FeedFrame(long frame);
    static void Clear();
};

}  // namespace engine
