#pragma once

// The quest list in the game: the pop-up "QuestPopUp" (which also shows the home screen's quest
// button) over the quest manager's lists. Call once the screens' services are set up (RunGame
// does), before the pop-up manager starts.
void WireQuestScreens();
