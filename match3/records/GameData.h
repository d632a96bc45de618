#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "match3/records/MatchData.h"
#include "player/user/VelmorUser.h"

// How a lost link ended a match, and why a pause holds; match records, sessions
// and the presence watcher (as MatchConnection::ConnectionIssuesResult and
// MatchConnection::NoConnectionType) share them.
struct MatchConnection {
    enum class ConnectionIssuesResult { TECHNICAL_WIN = 0, TECHNICAL_LOSS = 1 };
    enum class NoConnectionType { NO_INTERNET = 0, OPPONENT_DISCONNECTED = 1 };
};

// One match: its id, its two players and the exchanged state.
class GameData : public ISerializeData {
  public:
    std::string id;
    std::array<VelmorUser, 2> players;
    MatchData data;

    // "id", "players" (the two full player records), "data".
    nlohmann::ordered_json GetSerializedData() const override;

    // The record player whose user id differs from `localUserId`: player 1 when
    // player 0 is the local player, else player 0.
    const VelmorUser& Opponent(const std::string& localUserId) const;
    // Whether one of the two players carries `userId`.
    bool HasPlayer(const std::string& userId) const;
};

