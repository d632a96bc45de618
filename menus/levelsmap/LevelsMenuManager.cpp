/*
 * Combines the level table with the profile's play history into one state per tile and level,
 * which the rest of the scene then reads. On waking, the manager fills TileState_Dictionary in
 * ascending tile order, because a tile's lock depends on the tile before it, and passes the result
 * through three hooks that a subclass fills in. Start hands that dictionary and the current quest
 * to listeners, so they have to subscribe before it runs. Later clicks are judged against the
 * stored states, which are not worked out again. The rules come from the game flow's settings, or
 * from defaults when there is no flow.
 */
#include "menus/levelsmap/LevelsMenuManager.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "framework/tables/DBReader.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/levelsmap/LevelPopUp.h"
#include "menus/levelsmap/MapSettings.h"
#include "menus/levelsmap/TileButtons.h"
#include "player/profile/Profile.h"
#include "player/quests/QuestRecords.h"
#include "ui/popups/PopUps.h"

engine::Weak<LevelsMenuManager_Template> LevelsMenuManager_Template::_instance;

namespace {

GameFlow_Template* Flow() { return GameFlow_Template::Existing(); }

const GameBehaviour& Settings() {
    // Static, so the reference returned without a flow stays valid after the call. With a flow the
    // caller gets its live Behaviour, and a changed setting shows at the next read.
    static const GameBehaviour defaults;
    GameFlow_Template* flow = Flow();
    return flow ? flow->Behaviour : defaults;
}

}  // namespace

// ---- TileState_Template ----------------------------------------------------------------------

std::vector<int> TileState_Template::CompletedLevels() const {
    std::vector<int> ids;
    for (const auto& [id, level] : LevelsState_Dictionary)
        if (level.State == LevelStateEnum::Beated) ids.push_back(level.Level_ID);
    return ids;
}

bool TileState_Template::AllLevelsCompleted() const {
    // Two beaten levels of three is not complete, three of three is. A tile with no levels
    // compares 0 with 0 and counts as completed.
    return CompletedLevels().size() == LevelsState_Dictionary.Count();
}

// ---- the manager -----------------------------------------------------------------------------

LevelsMenuManager_Template* LevelsMenuManager_Template::i() {
    if (LevelsMenuManager_Template* m = _instance.Get()) return m;
    // Without a running engine there is no scene to search, so the answer is null and callers have
    // to check for it.
    if (!engine::Engine::TryCurrent()) return nullptr;
    if (auto* found = engine::FindObjectOfType<LevelsMenuManager_Template>()) _instance = found;
    return _instance.Get();
}

void LevelsMenuManager_Template::ResolveSingleton() {
    // The first live LevelsMenuManager keeps the slot; a second one waking later does not replace
    // it.
    if (!_instance.Get() && dynamic_cast<LevelsMenuManager*>(this)) _instance = this;
}

UnlockTileModeEnum LevelsMenuManager_Template::UnlockTileMode() const { return Settings().UnlockTileMode; }
int LevelsMenuManager_Template::xStars() const { return Settings().xStars; }
UnlockLevelModeEnum LevelsMenuManager_Template::UnlockLevelMode() const { return Settings().UnlockLevelMode; }

bool LevelsMenuManager_Template::UseQuestSystem() const {
    return Settings().UseMapQuests && LevelsMapSettings::Current().UseQuestLock;
}

std::shared_ptr<Quest> LevelsMenuManager_Template::CurrentLevelsQuest() const {
    GameFlow_Template* flow = Flow();
    if (!flow || !flow->Profile) return nullptr;
    return flow->Profile->Quests.CurrentLevelsQuest();
}

float LevelsMenuManager_Template::threshold() const {
    GameFlow_Template* flow = Flow();
    return flow ? flow->Behaviour.LevelWonThreshold : 0.5f;
}

void LevelsMenuManager_Template::RegisterThisTile(int index, TileButtonSlate* slate) {
    registryMade_ = true;
    for (const auto& [n, s] : registry_)
        if (n == index) return;  // the first button under a number stays
    registry_.emplace_back(index, slate);
}

// Gives null both for a number that was never registered and for a button since destroyed, because
// the registry holds weak references.
TileButtonSlate* LevelsMenuManager_Template::RegisteredTile(int index) const {
    for (const auto& [n, s] : registry_)
        if (n == index) return s.Get();
    return nullptr;
}

void LevelsMenuManager_Template::Awake() {
    // The slot is filled first, so code reached through the flow's event can already find this
    // manager with i(). The dictionary is built after that call, so it must not be relied on
    // there.
    ResolveSingleton();
    if (GameFlow_Template* flow = Flow()) flow->FireOnMenuLevelsSceneLoaded();
    GenerateLevelsDictionary();
}

void LevelsMenuManager_Template::GenerateLevelsDictionary() {
    TileState_Dictionary = TileStates();
    lastTileUnlocked = 0;
    const int maxTile = DBReader_Template::GetMaxTile();
    const bool debug = Settings().UseMenuLevels_Debug;
    const bool questLock = UseQuestSystem();
    std::shared_ptr<Quest> quest = questLock ? CurrentLevelsQuest() : nullptr;
    const UnlockTileModeEnum tileMode = UnlockTileMode();
    const UnlockLevelModeEnum levelMode = UnlockLevelMode();

    for (int t = 1; t <= maxTile; ++t) {
        TileState tile(t);
        bool unlocked = false;
        if (t == 1) {
            unlocked = true;
        } else if (questLock && quest && quest->TileToPlaceAfter() < t) {
            // The quest lock wins over the star rules: with TileToPlaceAfter() at 4, tile 5 is
            // locked here, while tile 4 still goes by the rule below. Without a current quest this
            // branch is skipped.
            unlocked = false;
        } else if (const TileState* p = TileState_Dictionary.Find(t - 1)) {
            // With xStars() at 2, two beaten levels of three on tile 1 open tile 2, while AllStars
            // asks for all three. Levels of a locked tile are stored as Locked and add nothing
            // here, even if the history holds wins for them.
            if (tileMode == UnlockTileModeEnum::XStars)
                unlocked = static_cast<int>(p->CompletedLevels().size()) >= xStars();
            else if (tileMode == UnlockTileModeEnum::AllStars)
                unlocked = p->AllLevelsCompleted();
        }
        if (unlocked) lastTileUnlocked = t;

        const std::vector<int> ids = DBReader_Template::GetLevelsAtTile(t).value_or(std::vector<int>{});
        std::vector<LevelStateEnum> placed;  // states by position, for the mode's rules
        for (std::size_t i = 0; i < ids.size(); ++i) {
            LevelState level(ids[i], LevelStateEnum::Locked, 0);
            if (unlocked) {
                float score = 0;
                level.State = GetSingleLevelState(ids[i], score);
                level.Beated = score;
                if (level.State == LevelStateEnum::Locked) {
                    switch (levelMode) {
                        case UnlockLevelModeEnum::NextLevel:
                        case UnlockLevelModeEnum::NextLevelForced:
                            // For levels 11, 12 and 13 with just 11 beaten, 12 opens because
                            // placed[0] is Beated, and 13 stays locked because placed[1] is merely
                            // Unlocked. AfterFirst would open both 12 and 13.
                            if (i == 0 || placed[i - 1] == LevelStateEnum::Beated) level.State = LevelStateEnum::Unlocked;
                            break;
                        case UnlockLevelModeEnum::AllLevels:
                            level.State = LevelStateEnum::Unlocked;
                            break;
                        case UnlockLevelModeEnum::AfterFirst:
                            if (i == 0 || placed[0] == LevelStateEnum::Beated) level.State = LevelStateEnum::Unlocked;
                            break;
                    }
                }
            }
            // One entry is added per level, so placed[i - 1] exists for every i above 0. It
            // records what the rules gave, before the debug setting replaces the stored state.
            placed.push_back(level.State);
            if (debug) level.State = LevelStateEnum::Unlocked;
            tile.LevelsState_Dictionary.Set(level.Level_ID, level);
        }
        if (debug)
            tile.State = TileStateEnum::Unlocked;
        else if (tile.AllLevelsCompleted())
            tile.State = TileStateEnum::Beated;
        else
            tile.State = unlocked ? TileStateEnum::Unlocked : TileStateEnum::Locked;
        TileState_Dictionary.Set(t, std::move(tile));
    }

    TileState_Dictionary = PostGenerateDictionary(std::move(TileState_Dictionary));
    // The loop walks a copy because the hooks' results are written into the live dictionary as it
    // goes.
    const TileStates copy = TileState_Dictionary;
    for (const auto& [k, s] : copy) {
        // The level hook is given each level as it stood before the tile hook ran, and its result
        // replaces that level's entry in the stored tile.
        const LevelStates levels = s.LevelsState_Dictionary;
        TileState_Dictionary.Set(k, PostGenerateTileState(s, k, TileState_Dictionary));
        for (const auto& [l, v] : levels) {
            LevelState next = PostGenerateLevelState(v, l, k, TileState_Dictionary);
            if (TileState* stored = TileState_Dictionary.Find(k)) stored->LevelsState_Dictionary.Set(l, next);
        }
    }
}

// Answers Beated or Locked, never Unlocked; opening an unbeaten level is left to the mode rules of
// the caller. Without a flow or profile the level is Locked with score 0.
LevelStateEnum LevelsMenuManager_Template::GetSingleLevelState(int levelIndex, float& beated) {
    beated = 0;
    LevelStateEnum answer = LevelStateEnum::Locked;
    GameFlow_Template* flow = Flow();
    if (!flow || !flow->Profile) return answer;
    const float limit = threshold();
    for (const LevelProfile& entry : flow->Profile->LevelHistory()) {
        if (entry.Parameters.ID != levelIndex || entry.LevelAborted) continue;
        // Keeps the best score of the runs that were not aborted. With a limit of 0.5, runs of 0.3
        // and 0.7 and an aborted 0.9 give 0.7 and Beated.
        if (beated == 0 || beated < entry.Beated) beated = entry.Beated;
        if (entry.Beated >= limit) answer = LevelStateEnum::Beated;
    }
    return answer;
}

void LevelsMenuManager_Template::Start() {
    // The numbers in the event names are the firing order: the tiles receive their states before
    // the camera starts scrolling and chooses its first page.
    if (OnStartLevelsMenu_1_Orientation.Count()) OnStartLevelsMenu_1_Orientation.Invoke();
    if (OnStartLevelsMenu_2_TilesStart.Count()) OnStartLevelsMenu_2_TilesStart.Invoke(TileState_Dictionary);
    if (OnStartLevelsMenu_3_Quests.Count()) OnStartLevelsMenu_3_Quests.Invoke(CurrentLevelsQuest(), currentStars);
    if (OnStartLevelsMenu_4_ScrollManagerShouldStartNow.Count())
        OnStartLevelsMenu_4_ScrollManagerShouldStartNow.Invoke();
    if (OnStartLevelsMenu_5_InitialPage.Count()) OnStartLevelsMenu_5_InitialPage.Invoke();
}

void LevelsMenuManager_Template::TileClickedListener(int Tile, const std::vector<int>& Levels) {
    const TileState* s = TileState_Dictionary.Find(Tile);
    // A tile without a state (a button beyond the level table) counts as locked.
    if (!s || s->State == TileStateEnum::Locked ||
        (s->State == TileStateEnum::Beated && UnlockLevelMode() == UnlockLevelModeEnum::NextLevelForced)) {
        // Under NextLevelForced a beaten tile cannot be replayed, so it takes the same path as a
        // locked one and no pop-up opens.
        TileLockedClicked(Tile);
        return;
    }
    if (PopUpPanel_MenuLevel_Template* popup = PopUpPanel_MenuLevel_Template::i())
        popup->ActivatePopUp(Tile, Levels, s->LevelsState_Dictionary, UnlockLevelMode());
    else
        engine::LogError("LevelsMenu: no level pop-up in the scene");
}

void LevelsMenuManager_Template::LoadQuestUIScene() { PopUp_Template::ShowAdvancedPopUp("QuestPopUp"); }

void LevelsMenuManager_Template::AndroidBackButtonPressed(bool HayPopup) {
    // With a pop-up open the key is ignored here, so one press does not also leave the map.
    if (!HayPopup) BackToMenu();
}

void LevelsMenuManager_Template::OnEnable() {
    GameFlow_Template* flow = Flow();
    if (!flow) return;
    // The flow keeps the listener, so it captures a weak reference and does nothing once the
    // manager is gone.
    engine::Weak<LevelsMenuManager_Template> self(this);
    backToken_ = flow->AddBackKeyListener([self](bool popUp) {
        if (LevelsMenuManager_Template* m = self.Get()) m->AndroidBackButtonPressed(popUp);
    });
}

void LevelsMenuManager_Template::OnDisable() {
    // No token means OnEnable found no flow or the listener was already removed. The token is
    // cleared even if the flow has gone, so a repeated call does nothing.
    if (!backToken_) return;
    if (GameFlow_Template* flow = Flow()) flow->RemoveBackKeyListener(*backToken_);
    backToken_.reset();
}

void LevelsMenuManager_Template::OnDestroy() {
    // Another manager may hold the slot; destroying this one must not clear it.
    if (_instance.Get() == this) _instance.Reset();
}

void LevelsMenuManager_Template::DumpState(nlohmann::json& out) const {
    out["lastTileUnlocked"] = lastTileUnlocked;
    nlohmann::json tiles = nlohmann::json::array();
    for (const auto& [t, s] : TileState_Dictionary) {
        nlohmann::json levels = nlohmann::json::array();
        for (const auto& [id, l] : s.LevelsState_Dictionary)
            levels.push_back({{"id", id}, {"state", static_cast<int>(l.State)}, {"beated", l.Beated}});
        tiles.push_back({{"tile", t}, {"state", static_cast<int>(s.State)}, {"levels", levels}});
    }
    out["tiles"] = tiles;
}

void LevelsMenuManager::BackToMenu() {
    GameFlow_Template* flow = GameFlow_Template::Existing();
    if (flow)
        flow->ChangeScene(GameFlow_Template::menuSceneName, flow->Behaviour.MenuLevelsToMenu_LoadingScreen, nullptr);
}

// ---- the module ------------------------------------------------------------------------------

namespace {

class LevelsMenuInitializer : public VelmorInitializerT<LevelsMenuInitializer> {
  public:
    static constexpr const char* Name = "LevelsMenu";
    static constexpr bool NeedsInitialization = false;
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_MAP";
    static std::vector<std::string> Dependencies() { return {"GameFlow: Data Load", "GameFlow: Start Game"}; }
    void Initialize(VelmorInitParameters p) override {
        // There is nothing to prepare, so completion is reported at once, within the call.
        if (p.Callback) p.Callback();
    }
};

}  // namespace

void RegisterLevelsMenuModule() { LevelsMenuInitializer::AttachToInitialization(); }
