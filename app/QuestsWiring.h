#pragma once

// The quest module in the game: registered with the module loader, its auto-checks on the
// game flow's five signals, the share's quest validation, and the match screen's quest light
// listening to the manager's completions. Call once the screens' services are reset, after
// WireShare (RunGame does).
void WireQuests();
