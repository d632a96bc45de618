#pragma once
// The rank screens as the game puts them together: the arenas bar on the home screen and the
// two pop-up templates ("Ranks/RanksPopUp", "Ranks/NewLevelPopUp", listed in
// resources/PopUps/AdvancedPopUpSettings.json under "RanksPopUp" and "NewLevelPopUp").
//
//   RegisterRankPopUpTemplates();                  // before the pop-up manager starts
//   arenas_bar::Build(homeCanvas);                 // MenuServices::DecorateHome
//   co_await ArenasUIController::Current()->Initialize(newLevel);

#include "engine/Object.h"

class ArenasUIController;

// Sizes of the ranks list: its rows, its view and the spacers that let any row stand near the
// view's bottom when the content's bottom is OFFSET + the rows below it under the view's centre.
struct RankScreens {
    static constexpr float kRowWidth = 860, kRowHeight = 210, kUnlockRowHeight = 330;
    static constexpr float kViewHeight = 1340, kRowMargin = 40;
    static float BottomSpace();
    static float TopSpace();
};

void RegisterRankPopUpTemplates();

namespace arenas_bar {
// The bar (with its experience bar) under the home screen's player card.
ArenasUIController* Build(engine::GameObject* homeCanvas);
}
