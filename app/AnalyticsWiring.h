#pragma once

// The analytics hooks of the screens, the duel, the searching pop-up and the game flow, filled
// with the analytics facade (online/analytics), and the analytics sink's stream wired to the
// database module's backend once its client is set up.
//
//   WireAnalytics();        // at start-up, after the screens' services were reset
//   ...
//   StopAnalytics();        // when the run ends: the stream gets what is queued

void WireAnalytics();
void StopAnalytics();
