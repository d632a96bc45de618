#pragma once

// Local notifications as the game reaches them: the package's delivery for this run (the
// desktop's notification service for a game in a window, a recording one for a headless run;
// GAME_NOTIFICATIONS_BACKEND "desktop" or "record" chooses) and the "Notifications" module. The
// module hears focus and quit from the engine itself (the window's minimise and restore, the
// quit path). Call once the engine exists, before the first scene (RunGame does).
void WireNotifications();
