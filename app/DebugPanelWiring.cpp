/*
 * In development builds, adds a menu entry that opens the debug panel and installs the panel after
 * the splash.
 */
#include "app/DebugPanelWiring.h"

#include "devtools/debugpanel/DebugPanel.h"
#include "devtools/menu/DevMenu.h"
#include "framework/GEvents.h"
#include "gameflow/flow/GameFlow.h"

void WireDebugPanel() {
    if (!GameFlow_Template::DevelopmentBuild()) return;
    DevMenu::AddEntry("DebugPanel", [] { DebugPanel::Open(); });
    // Registered once per process, so the listener checks the build kind again.
    static GEventListenerToken afterSplash = GEvent_GF_AfterSplash::RegisterListener([](GEvent_GF_AfterSplash&) {
        if (GameFlow_Template::DevelopmentBuild()) DebugPanel::Install();
    });
    (void)afterSplash;
}
