#pragma once

// Settings of the game-flow modules (resource "GameBehaviour", the data file
// "GameFlow/GameBehaviour.json"): profile version, splash wait, scene-change
// modes and the level rules. Fields missing from the file keep the defaults of a
// new settings asset; enumerations are stored as integers.
//
//   auto gb = GameBehaviour::Load();          // nullopt (logged) when unreadable
//   if (gb && gb->Infinite_Levels()) ...

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

enum class LoadingMode { LoadingScreen = 0, Sync = 1, ASync = 2 };
enum class Orientation { Portrait = 0, Landscape = 1 };
enum class WinGameBehaviourEnum { ContinueToNextLevel = 0, BackToMenuAfterLevel = 1 };
enum class LoseGameBehaviourEnum { BackToMenu = 0, RestartLevel = 1, GoToNextLevel = 2 };
enum class MergeWhenLoseGameBehaviourEnum { DiscardSessionBenefits = 0, MergeBenefits = 1 };
enum class NextLevelBehaviourEnum { MostRecentSession = 0, GreaterLevelEverBeated = 1 };
enum class WinGameBehaviourMenuLevelsEnum {
    ContinueUntilTileCompleted = 0,
    ContinueToNextLevel = 1,
    BackToMenuAfterLevel = 2
};
enum class UnlockTileModeEnum { AllStars = 0, XStars = 1 };
enum class UnlockLevelModeEnum {
    NextLevel = 0,
    NextLevelForced = 1,
    AllLevels = 2,
    AfterFirst = 3
};
enum class FixProfileSessionDiscrepancy { DontFix = 0, MatchProfileToSession = 1, KillSession = 2 };
enum class EndGameBehaviourSceneLoadEnum { NextLevel = 0, GoToHome = 1, GoToMap = 2 };
enum class EndGameBehaviourEnum { LoadLevel0 = 0, ResetProfileLevels = 1 };
enum class ButtonToMapEnum { Never = 0, Always = 1, DisabledOnFirstPlay = 2 };

class GameBehaviour {
  public:
    static constexpr const char* RESOURCE_NAME = "GameBehaviour";
    static constexpr const char* folder = "Assets/VelmorPlugins/GameFlow/Resources";
    static constexpr const char* fileName = "GameBehaviour.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    int VersionCode = 0;
    Orientation default_Orientation = Orientation::Portrait;
    float WaitAfterAnimation = 1.0f;
    LoadingMode SplashToMenu_LoadingScreen = LoadingMode::Sync;
    LoadingMode MenuToGame_LoadingScreen = LoadingMode::LoadingScreen;
    LoadingMode GameToMenu_LoadingScreen = LoadingMode::LoadingScreen;
    LoadingMode SplashToGame_LoadingScreen = LoadingMode::LoadingScreen;
    LoadingMode GameToGame_LoadingScreen = LoadingMode::LoadingScreen;
    LoadingMode MenuToMenuLevels_LoadingScreen = LoadingMode::LoadingScreen;
    LoadingMode MenuLevelsToMenu_LoadingScreen = LoadingMode::LoadingScreen;
    bool NewProfilePanel = true;
    bool ForceNewProfile = false;
    bool ForceNewSession = false;
    float LevelWonThreshold = 1.0f;
    WinGameBehaviourEnum WinGameBehaviour = WinGameBehaviourEnum::ContinueToNextLevel;
    LoseGameBehaviourEnum LoseGameBehaviour = LoseGameBehaviourEnum::BackToMenu;
    MergeWhenLoseGameBehaviourEnum MergeWhenLoseBehaviour =
        MergeWhenLoseGameBehaviourEnum::DiscardSessionBenefits;
    NextLevelBehaviourEnum NextLevelBehaviour = NextLevelBehaviourEnum::MostRecentSession;
    bool UseLevelSelector = true;
    bool UseLevelSelector_Debug = false;
    bool UseMenuLevels = true;
    bool UseMenuLevels_Debug = false;
    WinGameBehaviourMenuLevelsEnum WinGameBehaviourMenuLevels =
        WinGameBehaviourMenuLevelsEnum::ContinueUntilTileCompleted;
    UnlockTileModeEnum UnlockTileMode = UnlockTileModeEnum::AllStars;
    UnlockLevelModeEnum UnlockLevelMode = UnlockLevelModeEnum::NextLevel;
    int xStars = 0;
    bool SaveAbortedLevelsOnHistory = true;
    bool SessionPersists = true;
    bool AutoLevelFinished = false;
    bool UseMapQuests = false;
    bool PlayButtonTakesToGame = false;
    bool BackButtonTakesToMenu = false;
    bool BackFromGameDiscardsSession = false;
    ButtonToMapEnum ButtonToMap = ButtonToMapEnum::DisabledOnFirstPlay;
    std::string Game_VersionCode = "";
    FixProfileSessionDiscrepancy FixDiscrepancy =
        FixProfileSessionDiscrepancy::MatchProfileToSession;
    EndGameBehaviourSceneLoadEnum EndGame_SceneToLoad = EndGameBehaviourSceneLoadEnum::NextLevel;
    EndGameBehaviourEnum EndGame_Behaviour = EndGameBehaviourEnum::LoadLevel0;
    bool EndGame_RemoveMapButton = false;
    bool AvoidMenuScene = false;
    bool _infinite_Levels = true;

    // Levels go on after the last one (only without the levels map).
    bool Infinite_Levels() const { return !UseMenuLevels && _infinite_Levels; }

    // The settings file in the resources folder ("GameFlow/GameBehaviour.json").
    static std::filesystem::path DefaultFile();
    // Reads a settings file; nothing (with an error log) when it cannot be read.
    static std::optional<GameBehaviour> Load(const std::filesystem::path& file = DefaultFile());
};

void to_json(nlohmann::ordered_json& j, const GameBehaviour& gb);
void from_json(const nlohmann::ordered_json& j, GameBehaviour& gb);

// Module "Remote Config" reads the profile version and ForceNewProfile from these settings
// (RemoteConfigProfileVersion, framework/remote); app/Modules.cpp calls this with the modules.
void RegisterGameBehaviourSettings();
