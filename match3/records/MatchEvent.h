#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "match3/board/Board.h"

// Records that turn themselves into a string-keyed map for a database write.
class ISerializeData {
  public:
    virtual ~ISerializeData() = default;
    virtual nlohmann::ordered_json GetSerializedData() const = 0;
};

// One action of a match record.
class MatchEvent : public ISerializeData {
  public:
    std::int64_t id = 0;
    // The kind's name as read from the database; empty for events made locally.
    std::string type;

    // The kind's name ("MatchMove", ...), written as "type".
    virtual const char* Kind() const = 0;
    virtual std::shared_ptr<MatchEvent> Clone() const = 0;

    // Reads one element of the "events" array. An element of an unknown kind
    // (`skipped` set) or a malformed one (`skipped` set, `error` says why) reads
    // as a MatchUnknown, which keeps its place in the list and its id when one
    // can be read. Never null.
    static std::shared_ptr<MatchEvent> Read(const nlohmann::json& element, bool* skipped,
                                            std::string* error);
};

// An element this build does not play: another build's kind, or a malformed
// element. It is written back as it came, and keeps its id when "id" reads as
// a 64-bit integer, so the replay can step over it in order.
class MatchUnknown : public MatchEvent {
  public:
    nlohmann::json raw;
    bool hasId = false;
    std::string problem;  // empty for a well-formed element of an unknown kind
    const char* Kind() const override { return "MatchUnknown"; }
    std::shared_ptr<MatchEvent> Clone() const override {
        return std::make_shared<MatchUnknown>(*this);
    }
    nlohmann::ordered_json GetSerializedData() const override;
};

class MatchMove : public MatchEvent {
  public:
    int x = 0;
    int y = 0;
    Board::Directions direction = Board::Directions::None;
    MatchMove() = default;
    MatchMove(int x_, int y_, Board::Directions d) : x(x_), y(y_), direction(d) {}
    const char* Kind() const override { return "MatchMove"; }
    std::shared_ptr<MatchEvent> Clone() const override {
        return std::make_shared<MatchMove>(*this);
    }
    nlohmann::ordered_json GetSerializedData() const override;
};

class MatchTennisBall : public MatchEvent {
  public:
    int x = 0;
    int y = 0;
    MatchTennisBall() = default;
    MatchTennisBall(int x_, int y_) : x(x_), y(y_) {}
    const char* Kind() const override { return "MatchTennisBall"; }
    std::shared_ptr<MatchEvent> Clone() const override {
        return std::make_shared<MatchTennisBall>(*this);
    }
    nlohmann::ordered_json GetSerializedData() const override;
};

class MatchBooster : public MatchEvent {
  public:
    int x = 0;
    int y = 0;
    MatchBooster() = default;
    MatchBooster(int x_, int y_) : x(x_), y(y_) {}
    const char* Kind() const override { return "MatchBooster"; }
    std::shared_ptr<MatchEvent> Clone() const override {
        return std::make_shared<MatchBooster>(*this);
    }
    nlohmann::ordered_json GetSerializedData() const override;
};

class MatchShuffle : public MatchEvent {
  public:
    const char* Kind() const override { return "MatchShuffle"; }
    std::shared_ptr<MatchEvent> Clone() const override {
        return std::make_shared<MatchShuffle>(*this);
    }
    nlohmann::ordered_json GetSerializedData() const override;
};

class MatchTurnFinish : public MatchEvent {
  public:
    const char* Kind() const override { return "MatchTurnFinish"; }
    std::shared_ptr<MatchEvent> Clone() const override {
        return std::make_shared<MatchTurnFinish>(*this);
    }
    nlohmann::ordered_json GetSerializedData() const override;
};

class MatchSurrender : public MatchEvent {
  public:
    const char* Kind() const override { return "MatchSurrender"; }
    std::shared_ptr<MatchEvent> Clone() const override {
        return std::make_shared<MatchSurrender>(*this);
    }
    nlohmann::ordered_json GetSerializedData() const override;
};

// Written by a device that cannot follow the match record (an id it cannot
// reach, a record beyond the bound, players that are not the match's): the match
// ends for both devices with no result, and nobody is paid for it.
class MatchUnfollowable : public MatchEvent {
  public:
    const char* Kind() const override { return "MatchUnfollowable"; }
    std::shared_ptr<MatchEvent> Clone() const override {
        return std::make_shared<MatchUnfollowable>(*this);
    }
    nlohmann::ordered_json GetSerializedData() const override;
};

// "Top", "Bottom", "Left", "Right", "None".
const char* DirectionName(Board::Directions d);
std::optional<Board::Directions> DirectionFromName(std::string_view name);
