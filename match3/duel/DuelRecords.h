#pragma once

#include <array>
#include <memory>
#include <string>

#include "match3/records/GameData.h"

// The record of a finished match handed to the result panel.
class GameResultData {
  public:
    // The session's own points array (local player first).
    std::shared_ptr<std::array<int, 2>> points;
    int maxMoves = 0;
    int leftMoves = 0;
    bool isTechnicalResult = false;
    // The match record could not be followed: the match ended for both devices with
    // no result (technical, nothing paid nor booked).
    bool noResult = false;
    MatchConnection::ConnectionIssuesResult result =
        MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN;
    bool hasDoubleExp = false;
    int playerLevel = 0;
    bool hasPremiumBooster = false;
    std::string boosterID;
    // What the session merge booked: the change of the player's experience, and whether it
    // took a unit of `boosterID`. The panel shows these, never its own reckoning.
    int bookedExp = 0;
    bool boosterLost = false;
};

// A pause or resume of an online duel, carried to the connection overlay.
class GamePausedData {
  public:
    bool gamePaused = false;
    MatchConnection::NoConnectionType type = MatchConnection::NoConnectionType::NO_INTERNET;
};
