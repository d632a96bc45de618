/*
 * Writes a match as ordered JSON and tells its two players apart by user id.
 */
#include "match3/records/GameData.h"

nlohmann::ordered_json GameData::GetSerializedData() const {
    nlohmann::ordered_json j;
    j["id"] = id;
    j["players"] = nlohmann::ordered_json::array({players[0], players[1]});
    j["data"] = data.GetSerializedData();
    return j;
}

// An id that neither player carries also gives player 0; HasPlayer tells those cases apart.
const VelmorUser& GameData::Opponent(const std::string& localUserId) const {
    return players[0].UserId() == localUserId ? players[1] : players[0];
}

bool GameData::HasPlayer(const std::string& userId) const {
    return players[0].UserId() == userId || players[1].UserId() == userId;
}
