#include "app/QuestScreensWiring.h"

#include "progression/questscreens/QuestUIManager.h"

void WireQuestScreens() {
    QuestScreensServices::Reset();
    RegisterQuestPopUp();
}
