#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "match3/records/MatchEvent.h"

// The exchanged state of a match ("games/{id}/data").
class MatchData : public ISerializeData {
  public:
    std::string player;  // user id of the player whose turn it is
    float turnTime = 0;
    std::vector<std::shared_ptr<MatchEvent>> events;
    bool gameFinished = false;
    bool isAgainstBot = false;  // kept locally, never written nor read

    // Far above any real match (five rounds of a few actions each): a record
    // holding more cannot be followed. Read stops one element beyond it.
    static constexpr std::size_t kMaxEvents = 4096;

    // "player", "turnTime", "events" (a map "0", "1", ... in list order), "gameFinished".
    nlohmann::ordered_json GetSerializedData() const override;

    // Reads the value of "games/{id}/data". An empty value, or "events" that is
    // neither an array nor a map "0".."n-1", fails with `error` set. Elements of
    // unknown kinds and malformed elements (no "type", a non-integer id or cell,
    // a cell outside 32 bits, an unknown direction) read as MatchUnknown in
    // their place; `error` then names the first malformed one. At most
    // kMaxEvents + 1 elements are read.
    static std::optional<MatchData> Read(const nlohmann::json& value, std::string* error);
};
