#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "online/records/MatchEvent.h"

// The exchanged state of a match ("games/{id}/data").
class MatchData : public ISerializeData {
  public:
    std::string player;  // user id of the player whose turn it is
    float turnTime = 0;
    std::vector<std::shared_ptr<MatchEvent>> events;
    bool gameFinished = false;
    bool isAgainstBot = false;  // kept locally, never written

    // "player", "turnTime", "events" (a map "0", "1", ... in list order), "gameFinished".
    nlohmann::ordered_json GetSerializedData() const override;

    // Reads the value of "games/{id}/data". An empty value reads nothing; a
    // malformed record (events not an array, an element without "type", a
    // non-integer id or cell, a cell outside 32 bits, an unknown direction)
    // fails with `error` set. Elements of unknown kinds are skipped.
    static std::optional<MatchData> Read(const nlohmann::json& value, std::string* error);
};
