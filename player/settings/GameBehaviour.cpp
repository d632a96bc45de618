/*
 * Turns the game-flow settings into JSON and back through the to_json and from_json hooks that
 * nlohmann::json finds by argument-dependent lookup. Load opens a file, parses it and converts the
 * object through from_json, which hands each key to JsonField together with the field it fills. A
 * failed open or a standard exception in Load ends as an error log and an empty optional, so
 * callers must test the result. RegisterGameBehaviourSettings gives the remote config module a
 * reader that uses the same conversion, so both routes depend on one set of key names.
 */
#include "player/settings/GameBehaviour.h"

#include <fstream>

#include "framework/Trace.h"
#include "framework/JsonField.h"
#include "framework/remote/RemoteConfigInitializer.h"

std::filesystem::path GameBehaviour::DefaultFile() {
    return std::filesystem::path(GAME_RESOURCES_DIR) / "GameFlow" / "GameBehaviour.json";
}

// Only the outer shape of the file decides failure: an object without any known key, such as {},
// still loads and gives the defaults.
std::optional<GameBehaviour> GameBehaviour::Load(const std::filesystem::path& file) {
    std::ifstream in(file);
    // A missing file and one that may not be read both end here, with the same message.
    if (!in) {
        Trace::LogError("GF: GameBehaviour settings not found: " + file.string());
        return std::nullopt;
    }
    try {
        // Malformed or empty text makes parse throw, which the handler below turns into a log line
        // and nullopt.
        const auto j = nlohmann::ordered_json::parse(in);
        // Valid JSON need not be an object: [1, 2] parses without error. Throwing here sends that
        // case down the same path as a syntax error, with this text as e.what().
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        // get() default-constructs a GameBehaviour and then runs from_json on it, which is how the
        // member initializers become the values of missing keys.
        return j.get<GameBehaviour>();
    } catch (const std::exception& e) {
        Trace::LogError("GF: GameBehaviour settings unreadable: " + file.string() + ": " +
                        e.what());
        return std::nullopt;
    }
}

// The keys come out in the order of these assignments, because ordered_json keeps insertion order.
// Each key must be spelled as in from_json, or the value is lost on the way back. Enumerations go
// out as their numbers, so LoadingMode::ASync is written as 2, and renumbering an enumerator
// changes the meaning of files already written.
void to_json(nlohmann::ordered_json& j, const GameBehaviour& gb) {
    j = nlohmann::ordered_json::object();
    j["VersionCode"] = gb.VersionCode;
    j["default_Orientation"] = gb.default_Orientation;
    // JSON numbers are held as double, so a float is widened here: 0.5f stays 0.5, while 0.1f is
    // written as 0.10000000149011612.
    j["WaitAfterAnimation"] = gb.WaitAfterAnimation;
    j["SplashToMenu_LoadingScreen"] = gb.SplashToMenu_LoadingScreen;
    j["MenuToGame_LoadingScreen"] = gb.MenuToGame_LoadingScreen;
    j["GameToMenu_LoadingScreen"] = gb.GameToMenu_LoadingScreen;
    j["SplashToGame_LoadingScreen"] = gb.SplashToGame_LoadingScreen;
    j["GameToGame_LoadingScreen"] = gb.GameToGame_LoadingScreen;
    j["MenuToMenuLevels_LoadingScreen"] = gb.MenuToMenuLevels_LoadingScreen;
    j["MenuLevelsToMenu_LoadingScreen"] = gb.MenuLevelsToMenu_LoadingScreen;
    j["NewProfilePanel"] = gb.NewProfilePanel;
    j["ForceNewProfile"] = gb.ForceNewProfile;
    j["ForceNewSession"] = gb.ForceNewSession;
    j["LevelWonThreshold"] = gb.LevelWonThreshold;
    j["WinGameBehaviour"] = gb.WinGameBehaviour;
    j["LoseGameBehaviour"] = gb.LoseGameBehaviour;
    j["MergeWhenLoseBehaviour"] = gb.MergeWhenLoseBehaviour;
    j["NextLevelBehaviour"] = gb.NextLevelBehaviour;
    j["UseLevelSelector"] = gb.UseLevelSelector;
    j["UseLevelSelector_Debug"] = gb.UseLevelSelector_Debug;
    j["UseMenuLevels"] = gb.UseMenuLevels;
    j["UseMenuLevels_Debug"] = gb.UseMenuLevels_Debug;
    j["WinGameBehaviourMenuLevels"] = gb.WinGameBehaviourMenuLevels;
    j["UnlockTileMode"] = gb.UnlockTileMode;
    j["UnlockLevelMode"] = gb.UnlockLevelMode;
    j["xStars"] = gb.xStars;
    j["SaveAbortedLevelsOnHistory"] = gb.SaveAbortedLevelsOnHistory;
    j["SessionPersists"] = gb.SessionPersists;
    j["AutoLevelFinished"] = gb.AutoLevelFinished;
    j["UseMapQuests"] = gb.UseMapQuests;
    j["PlayButtonTakesToGame"] = gb.PlayButtonTakesToGame;
    j["BackButtonTakesToMenu"] = gb.BackButtonTakesToMenu;
    j["BackFromGameDiscardsSession"] = gb.BackFromGameDiscardsSession;
    j["ButtonToMap"] = gb.ButtonToMap;
    j["Game_VersionCode"] = gb.Game_VersionCode;
    j["FixDiscrepancy"] = gb.FixDiscrepancy;
    j["EndGame_SceneToLoad"] = gb.EndGame_SceneToLoad;
    j["EndGame_Behaviour"] = gb.EndGame_Behaviour;
    j["EndGame_RemoveMapButton"] = gb.EndGame_RemoveMapButton;
    j["AvoidMenuScene"] = gb.AvoidMenuScene;
    // The raw flag is stored, not the result of Infinite_Levels(), so a true value survives even
    // while UseMenuLevels hides it.
    j["_infinite_Levels"] = gb._infinite_Levels;
}

// Nothing is reset first: a key that is missing or has the wrong type leaves its field as it was.
// On a fresh object that means the default, but on a reused one it means the earlier value.
void from_json(const nlohmann::ordered_json& j, GameBehaviour& gb) {
    JsonField(j, "VersionCode", gb.VersionCode);
    JsonField(j, "default_Orientation", gb.default_Orientation);
    JsonField(j, "WaitAfterAnimation", gb.WaitAfterAnimation);
    JsonField(j, "SplashToMenu_LoadingScreen", gb.SplashToMenu_LoadingScreen);
    JsonField(j, "MenuToGame_LoadingScreen", gb.MenuToGame_LoadingScreen);
    JsonField(j, "GameToMenu_LoadingScreen", gb.GameToMenu_LoadingScreen);
    JsonField(j, "SplashToGame_LoadingScreen", gb.SplashToGame_LoadingScreen);
    JsonField(j, "GameToGame_LoadingScreen", gb.GameToGame_LoadingScreen);
    JsonField(j, "MenuToMenuLevels_LoadingScreen", gb.MenuToMenuLevels_LoadingScreen);
    JsonField(j, "MenuLevelsToMenu_LoadingScreen", gb.MenuLevelsToMenu_LoadingScreen);
    JsonField(j, "NewProfilePanel", gb.NewProfilePanel);
    JsonField(j, "ForceNewProfile", gb.ForceNewProfile);
    JsonField(j, "ForceNewSession", gb.ForceNewSession);
    JsonField(j, "LevelWonThreshold", gb.LevelWonThreshold);
    JsonField(j, "WinGameBehaviour", gb.WinGameBehaviour);
    JsonField(j, "LoseGameBehaviour", gb.LoseGameBehaviour);
    JsonField(j, "MergeWhenLoseBehaviour", gb.MergeWhenLoseBehaviour);
    JsonField(j, "NextLevelBehaviour", gb.NextLevelBehaviour);
    JsonField(j, "UseLevelSelector", gb.UseLevelSelector);
    JsonField(j, "UseLevelSelector_Debug", gb.UseLevelSelector_Debug);
    JsonField(j, "UseMenuLevels", gb.UseMenuLevels);
    JsonField(j, "UseMenuLevels_Debug", gb.UseMenuLevels_Debug);
    JsonField(j, "WinGameBehaviourMenuLevels", gb.WinGameBehaviourMenuLevels);
    JsonField(j, "UnlockTileMode", gb.UnlockTileMode);
    JsonField(j, "UnlockLevelMode", gb.UnlockLevelMode);
    JsonField(j, "xStars", gb.xStars);
    JsonField(j, "SaveAbortedLevelsOnHistory", gb.SaveAbortedLevelsOnHistory);
    JsonField(j, "SessionPersists", gb.SessionPersists);
    JsonField(j, "AutoLevelFinished", gb.AutoLevelFinished);
    JsonField(j, "UseMapQuests", gb.UseMapQuests);
    JsonField(j, "PlayButtonTakesToGame", gb.PlayButtonTakesToGame);
    JsonField(j, "BackButtonTakesToMenu", gb.BackButtonTakesToMenu);
    JsonField(j, "BackFromGameDiscardsSession", gb.BackFromGameDiscardsSession);
    JsonField(j, "ButtonToMap", gb.ButtonToMap);
    JsonField(j, "Game_VersionCode", gb.Game_VersionCode);
    JsonField(j, "FixDiscrepancy", gb.FixDiscrepancy);
    JsonField(j, "EndGame_SceneToLoad", gb.EndGame_SceneToLoad);
    JsonField(j, "EndGame_Behaviour", gb.EndGame_Behaviour);
    JsonField(j, "EndGame_RemoveMapButton", gb.EndGame_RemoveMapButton);
    JsonField(j, "AvoidMenuScene", gb.AvoidMenuScene);
    JsonField(j, "_infinite_Levels", gb._infinite_Levels);
}

// Fills in the object that RemoteConfigProfileVersion::Get() returns by reference, so the settings
// take effect for whoever asks for it afterwards. Calling it again assigns the same two members
// again.
void RegisterGameBehaviourSettings() {
    RemoteConfigProfileVersion& source = RemoteConfigProfileVersion::Get();
    source.Resource = GameBehaviour::RESOURCE_NAME;
    // The lambda captures nothing, so it can outlive this call. It converts the whole object
    // though two fields are used; keys that are missing give version 0 and no forced profile.
    source.Read = [](const nlohmann::ordered_json& j) {
        const auto gb = j.get<GameBehaviour>();
        return RemoteConfigProfileVersion::Value{gb.VersionCode, gb.ForceNewProfile};
    };
}
