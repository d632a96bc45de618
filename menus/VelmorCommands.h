#pragma once
// The home screen's start-up commands, run one after another by a CommandQueue:
//
//   CommandQueue queue(MakeHomeCommands(arenas, newLevel, blocker, [this] { return StartMenu(); }));
//
// A command that waits for a pop-up or a listener hands it a callback that sets a main-thread
// completion source; a callback run during the firing completes the command at once. A wait
// whose pop-up alias is unknown, or whose event has no listener, completes at once with a
// warning, so the last command (the play buttons) is always reached.
//
// What the commands need of owners that are not part of the home screen (arenas bar, new-rank
// pop-up, offers, rate prompt, challenges) goes through MenuServices; a missing owner
// completes its command at once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"
#include "framework/CommandQueue.h"
#include "monetization/offers/OriginEnums.h"
#include "online/login/LoginPopUp.h"
#include "player/user/VelmorUser.h"

// The running challenge, as far as the start-up needs it.
struct MenuChallenge {
    // Unlock points of each reward, in order.
    std::vector<int> rewardPoints;
    // How many rewards, taken in order, unlock at or below the points.
    int GetNumRewards(int points) const;
};

struct MenuServices {
    // The arenas bar: Initialize(newLevel), completing when its presentation is done.
    std::function<engine::Task<void>(bool newLevel)> InitializeArenasUI;
    // The experience system's new-rank flag (the last merged match raised the rank).
    std::function<bool()> NewLevel;
    std::function<engine::Task<void>(OriginEnums)> CheckSpecialOffer;
    std::function<engine::Task<void>(OriginEnums)> CheckBoosterInterstitial;
    std::function<engine::Task<void>(bool showPopUp)> CheckRate;
    std::function<std::optional<MenuChallenge>()> CurrentChallenge;

    // Offers to restore an existing online account; `doOnClose` runs when the panel closes.
    std::function<void(const VelmorUser& found, std::function<void()> doOnClose)> ShowRestoreData;
    // The before-game interstitial; the callback runs after it closed, or at once.
    std::function<void(std::function<void()> callback)> LaunchInterstitialBeforeGame;
    // The ads consent question (the answer is stored by the ads manager).
    std::function<void(std::function<void(bool)>)> UpdateGDPR_PopUp;
    std::function<void()> RestorePurchases;
    // Analytics: the screen (games played, tag) and the chosen booster (rank, id).
    std::function<void(int games, const std::string& tag)> FireScreenAnalitycs;
    std::function<void(int rank, const std::string& boosterId)> FireBoosterAnalitycs;
    // The share sheet and the terms page of the older settings panel.
    std::function<void()> ShareText;
    std::function<void()> OpenTermsPage;
    // The current match of a single-player level (the multiplayer facade's).
    std::function<void()> CreateSinglePlayerMatchData;
    // Overlays of other rooms on the home screen (its screen tips), given the screen's canvas
    // root once it is built; and the moment its start-up queue has run its last command.
    std::function<void(engine::GameObject* homeCanvas)> DecorateHome;
    std::function<void()> HomeStarted;
    // The developer menu (the home's "Dev" button of a development build).
    std::function<void()> OpenDeveloperMenu;

    static MenuServices& Get();
    static void Reset();
};

// The close callbacks the one-instance pop-ups run (set by the opener just before showing).
struct NewLevelPopUp {
    static inline std::function<void()> DoOnClose;
};

namespace VelmorCommands {

class InitializeArenasUICommand : public ICommand {
  public:
    explicit InitializeArenasUICommand(bool newLevel) : newLevel(newLevel) {}
    engine::Task<void> Execute() override;
    bool newLevel;
};

class ShowUnlockPopUpCommand : public ICommand {
  public:
    explicit ShowUnlockPopUpCommand(engine::GameObject* blocker) : blockerGO(blocker) {}
    engine::Task<void> Execute() override;
    engine::Weak<engine::GameObject> blockerGO;
};

class SpecialOfferCommand : public ICommand {
  public:
    explicit SpecialOfferCommand(OriginEnums origin) : origin(origin) {}
    engine::Task<void> Execute() override;
    OriginEnums origin;
};

class BoostersOfferCommand : public ICommand {
  public:
    explicit BoostersOfferCommand(OriginEnums origin) : origin(origin) {}
    engine::Task<void> Execute() override;
    OriginEnums origin;
};

class CheckRatePopUpCommand : public ICommand {
  public:
    engine::Task<void> Execute() override;
};

class LoginPopUpCommand : public ICommand {
  public:
    engine::Task<void> Execute() override;
};

class AnimateSugarTimeCommand : public ICommand {
  public:
    engine::Task<void> Execute() override;
};

class AnimateChallengesUICommand : public ICommand {
  public:
    engine::Task<void> Execute() override;
};

class ShowChallengesPopUpCommand : public ICommand {
  public:
    engine::Task<void> Execute() override;
};

class GenericCallbackCommand : public ICommand {
  public:
    using CallbackCommand = std::function<bool()>;
    explicit GenericCallbackCommand(CallbackCommand onCompleted) : onCompleted(std::move(onCompleted)) {}
    engine::Task<void> Execute() override;
    CallbackCommand onCompleted;
};

}  // namespace VelmorCommands

// The ten commands of a home visit, in their fixed order.
std::vector<CommandQueue::Command> MakeHomeCommands(bool newLevel, engine::GameObject* blocker,
                                                    std::function<bool()> startMenu);
