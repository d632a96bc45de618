#pragma once

// The scene "Game": a match against the computer on the match screen.
//
//   std::string error = MatchLaunchError("computer", "");   // empty: fine
//   RegisterMatchScene();
//   SetNextMatchId("my-match-id");                            // then load the scene "Game"
//
// The game flow's road loads the scene once a match was found (the multiplayer
// facade's current match), and that match plays on the live profile. The
// developer option `--match computer` starts it as a developer scene once the
// data is loaded: first the booster choice (scene "BoosterSelection", whose play
// button leads to the match), or the match at once when `--match-id ID` pins it.

#include <functional>
#include <optional>
#include <string>

#include "match3/records/GameData.h"

// Empty when `--match` and `--match-id` name a match this build can start;
// otherwise a one-line reason.
std::string MatchLaunchError(const std::string& match, const std::string& matchId);
// Registers "Game", "BoosterSelection" and the booster pop-up's template.
void RegisterMatchScene();
inline constexpr const char* BOOSTER_SELECTION_SCENE = "BoosterSelection";
// The next "Game" scene plays this match id (a fresh one when empty).
void SetNextMatchId(const std::string& matchId);
// The match the scene plays when set (the multiplayer facade's current match); none plays a
// fresh match against the computer.
std::function<std::optional<GameData>()>& MatchSceneCurrentMatch();
class IMatchRecordSink;
// Where an online match's local actions go (the multiplayer facade); none keeps them local.
std::function<IMatchRecordSink*()>& MatchSceneRecordSink();
class ProfileDuelHost;
// Fills the hooks of the duel's host over the profile (analytics) each time a match scene
// makes one; none leaves them unset.
std::function<void(ProfileDuelHost&)>& MatchSceneHostHooks();
class InGameUIController;
// Adds to the "Game" scene's match screen once it is built (developer tools of a development
// build); none adds nothing.
std::function<void(InGameUIController&)>& MatchSceneDecorate();
