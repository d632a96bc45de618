#pragma once

// The match's end on the screen: the surrender question and notice, the back
// key, the final crush and the result panel that counts what the match earned.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "match3/duel/DuelRecords.h"

class GameController;
class InGameUIController;

// What the result panel counts besides the record. The experience is what the match
// booked: a win's or a draw's gain before the x2 doubling (`doubledExp`: the booked total
// with it, else twice the gain) and a loss's cost (negative: a loss that raised it, as the
// newcomer's floor may); `boosterLost`: the booster unit the loss took.
struct ResultNumbers {
    int winExp = 0, loseExp = 0, drawExp = 0;
    std::optional<int> doubledExp;
    int coinsNormal = 0, coinsPremium = 0;
    int rank = 0, unlockLevel = 0;
    bool boosterLost = false;
    bool single = false, tutorial = false, playerWon = false;
};
ResultNumbers DefaultResultNumbers(const GameController& gc, const GameResultData& data);

namespace ResultServices {
// Replaces the numbers (tests); none: the live profile and remote settings.
inline std::function<ResultNumbers(const GameController&, const GameResultData&)> numbers;
// The after-game interstitial: shows its ad, then runs the continuation once.
// None: the continuation runs at once.
inline std::function<void(std::function<void()>)> launchAfterGameInterstitial;
}  // namespace ResultServices

class GameResultPanel : public engine::ComponentT<GameResultPanel> {
  public:
    struct Counter {
        engine::GameObject* root = nullptr;
        engine::Label* amount = nullptr;
        engine::GameObject* splash = nullptr;
    };
    struct Played {
        std::string what;
        double time;
    };
    engine::GameObject* panel = nullptr;
    engine::Animator* panelAnimator = nullptr;
    engine::Label* verdict = nullptr;
    engine::Label *p1Name = nullptr, *p1Points = nullptr, *p2Name = nullptr, *p2Points = nullptr;
    engine::GameObject* p2Parent = nullptr;
    std::vector<engine::GameObject*> bones;
    Counter trophies, bonesCounter, coins;
    engine::GameObject* booster = nullptr;
    engine::Image* boosterImage = nullptr;
    engine::GameObject* sugarTime = nullptr;
    engine::GameObject* closeButton = nullptr;
    std::function<void()> onFinished;  // Post_LevelFinished
    GameResultData myData;
    ResultNumbers n;
    std::string verdictKey;
    bool closed = false;
    std::vector<Played> log;

    void Build(engine::GameObject* parent);
    void Show(const GameResultData& data, const ResultNumbers& numbers,
              const std::array<std::string, 2>& names);
    void OnClose();

  private:
    void Log(const std::string& what);
    void ShowButton();
    engine::Routine ShowCounter(Counter* c);
    engine::Routine Count(Counter* c, int from, int to, bool negative, float step, bool writeStart);
    engine::Routine Double(Counter* c, int from, int to, bool negative, float step, bool wait, float pause);
    engine::Routine WinAnimation(int numBones, bool draw);
    engine::Routine LoseAnimation();
};

// Builds the surrender panel, the result panel and the back key on the match canvas.
void BuildEndPanels(InGameUIController& ui);
