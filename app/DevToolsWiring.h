#pragma once

// The developer tools as a development build reaches them: the developer menu (F10, the home's
// "Dev" button) with the developer scenes and the way home. A release build gets none of it.
void WireDevTools();
