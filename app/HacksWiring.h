#pragma once

// The hack panel in the match scene and the online turn test in the developer menu, for a
// development build only; a release build gets neither.
void WireHacks();
