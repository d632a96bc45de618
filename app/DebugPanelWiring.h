#pragma once

// The debug panel in a development build: the developer menu's "DebugPanel" entry opens it; the
// panel is made (hidden, kept across scenes) once the splash is over. A release build gets none.
void WireDebugPanel();
