#pragma once

// Event-bus payloads of the online match layer.

#include "framework/GEvent.h"
#include "match3/records/GameData.h"

// The match data in the database changed; `currentGame` is the freshly read record.
struct GEvent_OnMatchDataUpdated : GEvent<GEvent_OnMatchDataUpdated> {
    GameData currentGame;
};

// The duel controller set a match up.
struct GEvent_OnGameInitialized : GEvent<GEvent_OnGameInitialized> {
    GameData currentGame;
};

// The presence watcher saw a player lose or regain the connection.
struct GEvent_OnGamePausedChanged : GEvent<GEvent_OnGamePausedChanged> {
    bool gamePaused = false;
    MatchConnection::NoConnectionType type = MatchConnection::NoConnectionType::NO_INTERNET;
};

// A match ended; `result` is meaningful only for a technical end.
struct GEvent_OnGameFinished : GEvent<GEvent_OnGameFinished> {
    bool isTechnicalResult = false;
    MatchConnection::ConnectionIssuesResult result =
        MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN;
};
