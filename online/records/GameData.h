#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "online/records/MatchData.h"
#include "online/user/VelmorUser.h"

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

// The presence watcher, whose enumerations match records and sessions carry.
#include "online/presence/AliveManager.h"
