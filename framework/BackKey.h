#pragma once

// The phone's back key (Escape on the desktop) as one event every room may hear. The game
// flow raises it the frame the key goes down, with whether a pop-up was showing, which it
// asks of the pop-up manager through IsAnyPopUpActive (installed by that manager).
// GameFlow_Template::OnAndroidBackButtonPress and ::IsAnyPopUpActive are these two.
//
//   auto token = BackKey::OnPress.Add([](bool popUpShowing) { ... }, this);
//   BackKey::OnPress.Remove(token);

#include <atomic>
#include <functional>

#include "framework/Signal.h"

struct BackKey {
    // Raised when the back key went down this frame, with whether a pop-up was showing.
    static inline Signal<bool> OnPress;
    // Answers whether any pop-up is showing; unset reads as none.
    static inline std::function<bool()> IsAnyPopUpActive;
    // Full-screen panels outside the pop-up manager that answer the back key themselves; while
    // one shows, the key counts as pressed over a pop-up (so the screen below ignores it).
    static inline std::atomic<int> PanelsShowing{0};

    static bool PopUpShowing() {
        return PanelsShowing.load() > 0 || (IsAnyPopUpActive ? IsAnyPopUpActive() : false);
    }
};
