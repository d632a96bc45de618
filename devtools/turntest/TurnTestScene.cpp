// The scene "TurnTest": the search for an opponent, then the turn test's controller on the match
// found, with presence watching the match. Escape (or Back) goes home and leaves the queue.
#include "devtools/turntest/TestGameController.h"

#include "engine/Input.h"
#include "framework/GEvents.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "gameflow/flow/GameFlow.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "online/presence/AliveManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

namespace {

const engine::Color kGold{1, 0.86f, 0.35f, 1};

void GoHome() {
    // Both the Back button and the Escape key come here. The queue is left only while a search is
    // running, so going home after a match was found sends no request to leave it.
    if (VelmorMultiplayer* m = VelmorMultiplayer::i(); m && m->Searching()) m->RemovePlayerFromQueue();
    // With a game flow present the scene change goes through it, in its asynchronous loading mode.
    // A run that has none loads the menu scene directly.
    if (GameFlow_Template* flow = GameFlow_Template::Existing())
        flow->ChangeScene("Menu", LoadingMode::ASync, nullptr);
    else
        engine::SceneManager::LoadScene("Menu");
}

// Looks for an opponent and starts the controller on the match found.
class TurnTestLobby : public engine::ComponentT<TurnTestLobby> {
  public:
    // BuildTurnTestScene switches this object off and Found switches it on, so its active state
    // doubles as the "match found" flag that found() reads.
    engine::Weak<engine::GameObject> match;   // the controller's object, off until a match is found
    engine::Weak<engine::Label> status;

    // The builder assigns match and status only after AddComponent returns, so this method touches
    // neither. Work that needs them waits for Start.
    void Awake() override {
        // Presence takes the local user from the profile here: no duel controller is playing.
        AliveManager::Hooks hooks;
        // The profile is looked up on each call, so a user who signs in later is still seen.
        // Without a profile or a user the id is an empty string.
        hooks.userId = []() -> std::string {
            Profile* p = ProfileServices::Get().Profile_();
            return p && p->User ? p->User->UserId() : std::string();
        };
        hooks.singlePlayer = [] { return false; };
        AliveManager::SetHooks(std::move(hooks));
    }
    // The listener is registered before the player joins the queue, so that a match reported at
    // once is still heard. Without a multiplayer module the scene stays up with a message, and
    // only the way home works.
    void Start() override {
        VelmorMultiplayer* m = VelmorMultiplayer::i();
        if (!m) {
            Say("No online play in this run.");
            engine::LogError("TestGame: no multiplayer module");
            return;
        }
        // The callback holds a raw this, so it must be unregistered before the component goes
        // away. The token is kept for that.
        found_ = GEvent_OnMatchGameFoundSuccess::RegisterListener(
            [this](GEvent_OnMatchGameFoundSuccess& e) { Found(e.gameID); }, this);
        Say("Looking for an opponent...");
        engine::LogInfo("TestGame: looking for an opponent");
        m->AddPlayerToQueue();
    }
    void Update() override {
        if (engine::Input::BackKeyDown()) GoHome();
    }
    // The token is still set only when no result ever came, because Found clears it. The presence
    // hooks are process-wide and are put back here, so the next scene does not run with this
    // lobby's versions.
    void OnDestroy() override {
        if (found_) GEvent_OnMatchGameFoundSuccess::UnregisterListener(found_);
        AliveManager::ResetHooks();
    }
    void DumpState(nlohmann::json& out) const override { out["found"] = found(); }

  private:
    // Both parts are needed: the weak handle may be empty, and an object that exists may still be
    // off. The result goes into the state dump.
    bool found() const { return match.Get() && match->ActiveSelf(); }
    void Say(const std::string& text) {
        if (engine::Label* l = status.Get()) l->SetText(text);
    }
    // Handles one result only. It unregisters first and clears the token, so a second event cannot
    // restart the match and OnDestroy does not unregister again.
    void Found(const std::string& id) {
        if (found_) GEvent_OnMatchGameFoundSuccess::UnregisterListener(found_);
        found_ = {};
        // An empty id means the search ended without a match. The controller's object stays off
        // and the player is not queued again, so the scene waits for Back.
        if (id.empty()) {
            Say("No match found.");
            return;
        }
        Say("Match " + id);
        // Activating the object is what lets the controller begin. The builder has wired all its
        // fields by then.
        if (engine::GameObject* go = match.Get()) go->SetActive(true);
    }
    GEventListenerToken found_{};
};

// The smallest size is half the normal one, in whole numbers: a title of 72 may shrink to 36 to
// fit its box.
engine::Label* Text(engine::GameObject* parent, const std::string& name, const std::string& text,
                    engine::Vector2 pos, engine::Vector2 size, int fontSize, engine::Color color = {1, 1, 1, 1}) {
    return widgets::AddLabel(widgets::Node(name, parent, {0.5f, 0.5f}, pos, size), text,
                             {.size = fontSize, .outline = 3, .minSize = fontSize / 2}, color);
}

TButton* TextButton(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& text, engine::Vector2 pos, engine::Vector2 size) {
    engine::GameObject* go = widgets::Node(name, parent, {0.5f, 0.5f}, pos, size);
    TButton* b = widgets::AddSpriteButton(go, sprite);
    widgets::AddLabel(widgets::Stretch("Text", go), text, {.size = 48, .outline = 3, .minSize = 24});
    return b;
}

// The order matters in three places: the match object is switched off before it gets its
// controller, the controller's fields are filled while it is off, and the presence object is made
// before the lobby that can start a match.
void BuildTurnTestScene() {
    engine::GameObject* root = engine::GameObject::Create("TurnTestCanvas");
    widgets::AddScreenCanvas(root, 10);
    widgets::AddImage(widgets::Stretch("Background", root), "White", {.color = {0.09f, 0.12f, 0.3f, 1}});
    // Everything in a 1080x1500 column, whole on a landscape screen too.
    engine::GameObject* column = widgets::Node("Column", root, {0.5f, 0.5f}, {0, 0}, {1080, 1500});
    Text(column, "Title", "Online turn test", {0, 660}, {1000, 110}, 72, kGold);
    engine::Label* status = Text(column, "Status", "", {0, 540}, {1000, 80}, 40);

    // This node has the size and centre of the column, so positions inside it read like column
    // positions. One SetActive on it shows or hides the whole match view.
    engine::GameObject* match = widgets::Node("Match", column, {0.5f, 0.5f}, {0, 0}, {1080, 1500});
    engine::GameObject* players = widgets::Node("Players", match, {0.5f, 0.5f}, {0, 380}, {1000, 140});
    widgets::AddImage(players, "PanelPurple", {.sliced = true});
    engine::Label* user = Text(players, "UserName", "", {-250, 0}, {440, 80}, 44);
    Text(players, "Versus", "vs", {0, 0}, {80, 80}, 40, kGold);
    engine::Label* opponent = Text(players, "OpponentName", "", {250, 0}, {440, 80}, 44);
    engine::Label* turn = Text(match, "Turn", "", {0, 230}, {1000, 90}, 56, kGold);
    engine::GameObject* clock = widgets::Node("Clock", match, {0.5f, 0.5f}, {0, 40}, {300, 220});
    widgets::AddImage(clock, "PanelDark", {.sliced = true});
    engine::Label* timer = widgets::AddLabel(widgets::Stretch("TimerText", clock), "", {.size = 140, .outline = 4});
    Text(match, "DieLabel", "Last roll", {0, -140}, {600, 60}, 36);
    engine::Label* result = Text(match, "ResultText", "-", {0, -230}, {300, 120}, 100, kGold);
    TButton* roll = TextButton(match, "RollButton", "Button_Grey", "Roll the die", {0, -410}, {560, 140});
    // Shares its centre with the clock and is larger, 900x260 against 300x220, so it covers the
    // clock once the controller shows it.
    engine::GameObject* over = widgets::Node("GameFinished", match, {0.5f, 0.5f}, {0, 40}, {900, 260});
    widgets::AddImage(over, "Panel", {.sliced = true});
    widgets::AddLabel(widgets::Stretch("Text", over), "Game over", {.size = 90, .outline = 4}, kGold);
    over->SetActive(false);

    TButton* back = TextButton(column, "BackButton", "Button_Red", "Back", {0, -640}, {380, 120});
    back->OnClick_zero.Add([] { GoHome(); });

    // Off before AddComponent, so the controller cannot start with empty fields or without a
    // match.
    match->SetActive(false);
    auto* controller = match->AddComponent<TestGameController>();
    controller->timerText = timer;
    controller->roundText = turn;
    controller->button = roll;
    controller->gameFinishedText = over;
    controller->userNameText = user;
    controller->opponentNameText = opponent;
    controller->resultText = result;
    // The button's callback keeps a weak handle, so a press after the controller is destroyed does
    // nothing instead of using a dead pointer.
    engine::Weak<TestGameController> weak(controller);
    roll->OnClick_zero.Add([weak] {
        if (TestGameController* c = weak.Get()) c->SimulatePlayer1();
    });

    // Presence hears the match's start, so it is there before the controller fires it.
    engine::GameObject::Create("AliveManager")->AddComponent<AliveManager>();
    auto* lobby = root->AddComponent<TurnTestLobby>();
    lobby->match = match;
    lobby->status = status;
}

}  // namespace

void RegisterTurnTestScene() {
    engine::SceneManager::RegisterScene(TURN_TEST_SCENE, [](engine::Scene&) { BuildTurnTestScene(); });
}
