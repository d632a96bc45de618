/*
 * Connects sharing to the clipboard, the back key, the tutorial and two places that start a share.
 * The callbacks look up the flow and the tutorial when they run, so neither has to exist yet. Both
 * DoShareTEXT hooks end in the same call.
 */
#include "app/ShareWiring.h"

#include <memory>

#include "engine/sdl/SdlBackend.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/VelmorCommands.h"
#include "monetization/purchases/IAPManager.h"
#include "platform/share/NativeShare.h"
#include "progression/share/Share.h"
#include "progression/share/ShareSheetView.h"
#include "tutorial/screen/Tutorial.h"

void WireShare() {
    ShareServices::Reset();
    RegisterShareModules();
    ShareSheetView::ForgetShared();
    platform::share::ShareSheet::Install(std::make_shared<ShareSheetView>());
    ShareSheetPanel::Clipboard = [](const std::string& text, std::string& error) {
        return engine::sdl::SetClipboardText(text, error);
    };
    // While the sheet shows, Escape is its own (its Close), not the screen's below.
    ShareSheetPanel::OnShowing = [](bool showing) {
        // Holds the flag's value from before the sheet opened: true stays true after closing,
        // false goes back to false.
        static bool before = false;
        GameFlow_Template* flow = GameFlow_Template::i();
        if (!flow) return;
        if (showing) before = flow->NoAndroidBack;
        flow->NoAndroidBack = showing || before;
    };
    ShareServices::Get().FinishShareTutorial = [](std::function<void()> then) {
        Tutorial* tutorial = Tutorial::GetTutorial("ShareTutorial");
        // On false, `then` was neither run nor kept, so going on is left to the caller.
        if (!tutorial || !tutorial->isActive()) return false;
        tutorial->FinishTutorial(std::move(then));
        return true;
    };
    MenuServices::Get().ShareText = [] { Share::DoShareTEXT(); };
    IAPServices::Get().DoShareTEXT = [] { Share::DoShareTEXT(); };
}
