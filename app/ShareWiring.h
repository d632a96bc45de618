#pragma once

// Sharing as the game reaches it: registers the "Share" module, installs the window's share
// sheet (ShareSheetView, with the desktop's clipboard), points the back key at it while it
// shows, and fills the share hooks of the settings panel, the store's free product and the
// "ShareTutorial" screen tutorial. Call once the screens' services are reset (RunGame does).
void WireShare();
