#pragma once
// The developer scenes of the testers: "DailyGiftTest" (the daily-gift widget), "TouchTest"
// (the gesture logger) and "FpsTest" (the frame-rate read-out); each has a Home button, and
// Escape leaves it unless a pop-up shows. The level list stands on the home screen.

// Registers the three scenes (call only in a development build).
void RegisterTesterScenes();
