#pragma once

// The rank screens and the x2-mode bar as the home screen reaches them: the pop-up templates
// of the ranks list and the rank-up pop-up, the arenas bar's start-up step, and both bars put
// on the home screen. Call once the screens' services are reset (RunGame does).
void WireRankScreens();
