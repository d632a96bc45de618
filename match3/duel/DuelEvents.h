#pragma once

// Event-bus payloads of the duel.

#include "framework/GEvent.h"
#include "match3/board/Board.h"
#include "match3/duel/DuelRecords.h"

enum class DuelHelper { Shuffle = 0, TennisBall = 1, None = 2 };

// A helper was played on the match screen ((-1, -1) for the shuffle).
struct GEvent_UseHelper : GEvent<GEvent_UseHelper> {
    DuelHelper helper = DuelHelper::None;
    int x = -1;
    int y = -1;
};

struct GEvent_SwipeTile : GEvent<GEvent_SwipeTile> {
    int x = 0;
    int y = 0;
    Board::Directions direction = Board::Directions::None;
};

// A player of an online match lost or regained the connection.
struct GEvent_ShowConnectionIssues : GEvent<GEvent_ShowConnectionIssues> {
    GamePausedData gamePausedData;
};
