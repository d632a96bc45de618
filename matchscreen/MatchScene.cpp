#include "matchscreen/MatchScene.h"

#include <chrono>
#include <memory>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/gfx/Random.h"
#include "framework/remote/RemoteConfigManager.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/LevelSession.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/boosters/BoosterBase.h"
#include "match3/bot/Bot.h"
#include "match3/duel/BoosterEffects.h"
#include "match3/duel/HeadlessDriver.h"
#include "match3/duel/MatchSeed.h"
#include "matchscreen/BoosterScreen.h"
#include "match3/duel/ProfileDuelHost.h"
#include "player/profile/LevelNavigation.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/MatchView.h"
#include "online/presence/AliveManager.h"
#include "matchscreen/BoostersPopUp.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/GEvents.h"
#include "gameflow/flow/GameFlow.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/Builders.h"

namespace {

std::string& NextMatchId() {
    static std::string id;
    return id;
}

// What one match against the computer owns: the profile it plays on (the
// game flow's, or a fresh local one), its level session and host, the duel
// controller and the computer opponent.
struct ComputerMatch {
    Profile ownProfile{4};
    LevelSession ownSession{false};
    // The game flow's session when there is one (held while the match lasts), else ownSession.
    std::shared_ptr<LevelSession> flowSession;
    LevelSession* session = &ownSession;
    std::unique_ptr<IDuelHost> host;
    std::unique_ptr<GameController> gc;
    std::unique_ptr<Bot> bot;
    ~ComputerMatch() {
        if (bot) bot->Stop();
        bot.reset();
        gc.reset();
    }
};

std::string FreshMatchId() {
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    return "computer-" + std::to_string(ticks) + "-" + std::to_string(engine::Random::Range(0, 1 << 30));
}

void StartComputerMatch(InGameUIController& ui, std::string matchId) {
    auto match = std::make_shared<ComputerMatch>();
    RegisterScreenBoosterEffects();
    const std::optional<GameData> announced = MatchSceneCurrentMatch()();
    // A match the road found (the multiplayer facade announced it) plays on the live profile,
    // so what it books stays the player's: experience, and for a newcomer the tutorial step
    // the duel moves on when the goals are met. The developer start's own match of a player
    // still at rank 1 plays on a rank-4 copy (both helpers, no tutorial), so it spends nothing
    // of the player's road.
    Profile* profile = &match->ownProfile;
    if (Profile* live = ProfileServices::Get().Profile_()) {
        if (live->User && (announced || live->CurrentRank() >= 2))
            profile = live;
        else
            match->ownProfile = *live;
    }
    if (!profile->User) profile->User = VelmorUser("player", MatchServices::Translate("<YOU>"));
    if (profile == &match->ownProfile && profile->CurrentRank() < 2) profile->CurrentRank(4);
    if (ILevelNavigation* nav = LevelNavigation::Current())
        if ((match->flowSession = nav->SharedSession())) match->session = match->flowSession.get();
    CurrencyManager* currencies = CurrencyManager::i();
    if (currencies) {
        auto host = std::make_unique<ProfileDuelHost>(*profile, *match->session, *currencies, nullptr);
        host->translate = [](const std::string& key) { return MatchServices::Translate(key); };
        if (MatchSceneHostHooks()) MatchSceneHostHooks()(*host);
        match->host = std::move(host);
    } else {
        engine::LogError("Match: no currency module; the match keeps its results in memory");
        auto local = std::make_unique<LocalDuelHost>();
        local->userId = profile->User->UserId();
        local->translate = [](const std::string& key) { return MatchServices::Translate(key); };
        match->host = std::move(local);
    }
    const bool online = announced && !announced->data.isAgainstBot && !announced->id.empty();
    IMatchRecordSink* sink = online ? MatchSceneRecordSink()() : nullptr;
    match->gc = std::make_unique<GameController>(*match->host, ui, sink);
    match->bot = std::make_unique<Bot>(*match->gc, ui);
    const bool headless = engine::Engine::TryCurrent() && engine::Engine::TryCurrent()->Headless();
    if (headless) {
        // Decisions without real-time sleeps; the screen holds them for a game-time think delay.
        match->bot->SetTiming({std::chrono::milliseconds(0), false});
        ui.waitForComputer = true;
        const auto& delay = match->host->BotSettings().DELAY_SECONDS;
        ui.computerThinkSeconds = delay.empty() ? 1.f : static_cast<float>(delay.front());
    }
    match->gc->SetComputerOpponent(match->bot.get());
    ui.Attach(*match->gc, match->bot.get());
    ui.session = match;

    const std::string local = profile->User->UserId();
    GameData game;
    if (online) {
        // An online match plays its record as the matching service wrote it.
        const GameData game = *announced;
        engine::LogInfo("Match: online, id '" + game.id + "'");
        GameController* gc = match->gc.get();
        ui.onStart = [gc, game] { gc->Initialize(game); };
        return;
    }
    if (const std::optional<GameData>& current = announced) {
        // The match the game flow's road found (its players and first turn).
        game = *current;
        game.players[0] = *profile->User;
        if (game.data.player != game.players[1].UserId()) game.data.player = profile->User->UserId();
        game.data.turnTime = match->host->InGameSettings().TURN_MAX_TIME;
        engine::LogInfo("Match: against " + game.players[1].Username() + ", id '" + game.id + "'");
        GameController* gc = match->gc.get();
        ui.onStart = [gc, game] { gc->Initialize(game); };
        return;
    }
    game.id = matchId;
    game.players[0] = *profile->User;
    game.players[1] = VelmorUser("computer", MatchServices::Translate("<RIVAL>"));
    game.players[1].SetAvatar("Dog00" + std::to_string(2 + (MatchIdHash(std::string_view(matchId)) & 3)));
    game.players[1].SetBoosterID(VelmorUser::DEFAULT_BOOSTER);
    game.players[1].SetLevel(profile->CurrentRank());
    game.data.player = (MatchIdHash(std::string_view(matchId)) & 1) ? "computer" : local;
    game.data.turnTime = match->host->InGameSettings().TURN_MAX_TIME;
    game.data.isAgainstBot = true;
    engine::LogInfo("Match: against the computer, id '" + matchId + "'");
    GameController* gc = match->gc.get();
    ui.onStart = [gc, game] { gc->Initialize(game); };
}

// The developer start's booster choice: a backdrop that opens "BoostersPopUp"
// once and, until the home screen leads there, turns its play event into the
// match against the computer.
class BoosterSelectionStart : public engine::ComponentT<BoosterSelectionStart> {
  public:
    void Start() override {
        token_ = GEvent_OnSearchGameInitialized::RegisterListener([](GEvent_OnSearchGameInitialized&) { Play(); },
                                                                  this);
        if (!BoostersPopUp::AnySelectable()) {
            // A player before the tutorial owns no booster yet: nothing to choose.
            engine::LogInfo("Match: no booster to choose; the match starts with the player's own");
            Play();
            return;
        }
        PopUp_Template::ShowAdvancedPopUp(BoostersPopUp::ALIAS);
    }
    static void Play() {
        if (GameFlow_Template* flow = GameFlow_Template::i())
            flow->ChangeScene("Game", LoadingMode::Sync, nullptr);
        else
            engine::SceneManager::LoadScene("Game");
    }
    void OnDestroy() override { GEvent_OnSearchGameInitialized::UnregisterListener(token_); }

  private:
    GEventListenerToken token_{};
};

}  // namespace

std::string MatchLaunchError(const std::string& match, const std::string& matchId) {
    if (match.empty() && !matchId.empty()) return "--match-id needs --match computer";
    if (!match.empty() && match != "computer")
        return "--match: unknown match kind '" + match + "' (the one kind is 'computer')";
    if (matchId.size() > 128) return "--match-id: at most 128 characters";
    for (unsigned char c : matchId)
        if (c < 0x20 || c == 0x7f) return "--match-id: control characters are not allowed";
    return {};
}

std::function<std::optional<GameData>()>& MatchSceneCurrentMatch() {
    static std::function<std::optional<GameData>()> hook = [] { return std::optional<GameData>(); };
    return hook;
}

std::function<IMatchRecordSink*()>& MatchSceneRecordSink() {
    static std::function<IMatchRecordSink*()> hook = []() -> IMatchRecordSink* { return nullptr; };
    return hook;
}

std::function<void(ProfileDuelHost&)>& MatchSceneHostHooks() {
    static std::function<void(ProfileDuelHost&)> hook;
    return hook;
}

std::function<void(InGameUIController&)>& MatchSceneDecorate() {
    static std::function<void(InGameUIController&)> hook;
    return hook;
}

void SetNextMatchId(const std::string& matchId) {
    NextMatchId() = matchId;
}

void RegisterMatchScene() {
    RegisterBoostersPopUp();
    engine::SceneManager::RegisterScene(BOOSTER_SELECTION_SCENE, [](engine::Scene&) {
        auto* root = engine::GameObject::Create("SelectionCanvas");
        widgets::AddScreenCanvas(root, 0);
        auto* back = widgets::Stretch("Background", root);
        widgets::AddImage(back, "Background_Menu", {.raycastTarget = true});
        // A tap beside closed cards opens them again.
        back->AddComponent<engine::Button>()->AddListener([] {
            if (!PopUp_Template::IsAdvancedPopUpActive(BoostersPopUp::ALIAS))
                PopUp_Template::ShowAdvancedPopUp(BoostersPopUp::ALIAS);
        });
        root->AddComponent<BoosterSelectionStart>();
    });
    engine::SceneManager::RegisterScene("Game", [](engine::Scene&) {
        InGameUIController* ui = BuildMatchView();
        // Presence hears the match's start, so it is there before the duel is set up.
        engine::GameObject::Create("AliveManager")->AddComponent<AliveManager>();
        std::string id = NextMatchId();
        NextMatchId().clear();
        StartComputerMatch(*ui, id.empty() ? FreshMatchId() : id);
        if (MatchSceneDecorate()) MatchSceneDecorate()(*ui);
    });
}

