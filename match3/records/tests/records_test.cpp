/*
 * Checks the JSON form of the match records in both directions: key order when writing, a round
 * trip through two shapes of the event list, unknown and malformed events, malformed records and
 * the bound on the list. The reading tests go through MatchData::Read with small JSON inputs, so
 * the event reader is exercised by way of the record around it. The tests share no state, just the
 * Keys helper.
 */
#include <gtest/gtest.h>

#include "match3/records/GameData.h"

namespace {

using json = nlohmann::json;

// Gives the keys in stored order, which for ordered_json is insertion order; a plain json would
// sort them and hide a wrong order.
std::vector<std::string> Keys(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(MatchRecords, EventsWriteTheirKeysInOrder) {
    MatchMove move(6, 0, Board::Directions::Right);
    move.id = 3;
    EXPECT_EQ(Keys(move.GetSerializedData()),
              (std::vector<std::string>{"id", "x", "y", "direction", "type"}));
    EXPECT_EQ(move.GetSerializedData()["direction"], "Right");
    MatchTennisBall ball(1, 2);
    EXPECT_EQ(Keys(ball.GetSerializedData()), (std::vector<std::string>{"id", "x", "y", "type"}));
    MatchBooster booster(-1, -1);
    EXPECT_EQ(booster.GetSerializedData()["type"], "MatchBooster");
    // These kinds have no fields of their own, so id and type are their whole form. EXPECT lets
    // the loop body go on after a failure, so the delete still runs.
    for (const MatchEvent* e : std::initializer_list<const MatchEvent*>{
             new MatchShuffle, new MatchTurnFinish, new MatchSurrender, new MatchUnfollowable}) {
        EXPECT_EQ(Keys(e->GetSerializedData()), (std::vector<std::string>{"id", "type"}));
        EXPECT_EQ(e->GetSerializedData()["type"], e->Kind());
        delete e;
    }
}

TEST(MatchRecords, MatchDataRoundTripsThroughTheDatabaseForm) {
    MatchData data;
    data.player = "u1";
    data.turnTime = 12.5f;
    // Set here yet absent from the written keys checked below, so it must read back as false.
    data.isAgainstBot = true;
    auto m = std::make_shared<MatchMove>(6, 0, Board::Directions::Right);
    m->id = 1;
    auto s = std::make_shared<MatchShuffle>();
    s->id = 2;
    auto b = std::make_shared<MatchBooster>(3, 4);
    // 1 << 40 is 1099511627776, a value that would not come back if an id passed through 32 bits
    // on the way.
    b->id = (std::int64_t{1} << 40);
    data.events = {m, s, b};
    const auto written = data.GetSerializedData();
    EXPECT_EQ(Keys(written),
              (std::vector<std::string>{"player", "turnTime", "events", "gameFinished"}));
    // The list is written as a map keyed by index, not as an array.
    EXPECT_EQ(Keys(written["events"]), (std::vector<std::string>{"0", "1", "2"}));

    // The database hands the event map back as an array.
    json stored = json::parse(written.dump());
    json asArray = stored;
    asArray["events"] =
        json::array({stored["events"]["0"], stored["events"]["1"], stored["events"]["2"]});
    // Both shapes must give the same record: the map with the keys "0" to "2", and the array.
    for (const json& form : {stored, asArray}) {
        std::string error;
        auto back = MatchData::Read(form, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->player, "u1");
        EXPECT_FLOAT_EQ(back->turnTime, 12.5f);
        EXPECT_FALSE(back->isAgainstBot);
        ASSERT_EQ(back->events.size(), 3u);
        auto* move = dynamic_cast<MatchMove*>(back->events[0].get());
        ASSERT_NE(move, nullptr);
        // The event built above had an empty type; reading is what fills it in.
        EXPECT_EQ(move->type, "MatchMove");
        EXPECT_EQ(move->x, 6);
        EXPECT_EQ(move->y, 0);
        EXPECT_EQ(move->direction, Board::Directions::Right);
        EXPECT_EQ(back->events[1]->id, 2);
        EXPECT_EQ(back->events[2]->id, std::int64_t{1} << 40);
    }
}

TEST(MatchRecords, UnknownKindsKeepTheirPlaceAndMissingEventsReadEmpty) {
    std::string error;
    auto data = MatchData::Read(json::parse(R"({"player":"a","turnTime":3})"), &error);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->events.empty());
    // Three cases in one list: a well-formed kind that has no class, a known kind, and a type that
    // is a number. The last counts as an unknown kind too, so error stays empty.
    const auto form = json::parse(
        R"({"events":[{"id":1,"type":"MatchTest","emote":"wave"},{"id":2,"type":"MatchShuffle"},{"id":3,"type":7}]})");
    data = MatchData::Read(form, &error);
    ASSERT_TRUE(data) << error;
    EXPECT_TRUE(error.empty()) << error;  // unknown kinds are no error
    ASSERT_EQ(data->events.size(), 3u);
    auto* test = dynamic_cast<MatchUnknown*>(data->events[0].get());
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(test->hasId);
    EXPECT_EQ(test->id, 1);
    EXPECT_EQ(test->type, "MatchTest");
    EXPECT_NE(dynamic_cast<MatchShuffle*>(data->events[1].get()), nullptr);
    EXPECT_EQ(data->events[2]->id, 3);
    // Written back as they came.
    EXPECT_EQ(json::parse(data->GetSerializedData()["events"].dump()),
              json::parse(R"({"0":{"id":1,"type":"MatchTest","emote":"wave"},"1":{"id":2,"type":"MatchShuffle"},"2":{"id":3,"type":7}})"));
}

// One bad element no longer costs the record: it reads as an unknown event in
// its place (with its id when that reads) and the rest of the list follows.
TEST(MatchRecords, MalformedElementsAreKeptAsUnknownEvents) {
    // Where hasId is false, the expected id of 0 is the member's default and not an id that was
    // read. An element can fail on another field and keep its id, as with the x of 4294967296,
    // which does not fit 32 bits.
    const struct {
        const char* element;
        bool hasId;
        std::int64_t id;
    } cases[] = {
        {R"(3)", false, 0},
        {R"({"id":1})", true, 1},
        {R"({"id":"1","type":"MatchShuffle"})", false, 0},
        {R"({"id":1.5,"type":"MatchShuffle"})", false, 0},
        {R"({"id":1,"type":"MatchMove","x":4294967296,"y":0,"direction":"Top"})", true, 1},
        {R"({"id":1,"type":"MatchMove","x":1,"y":0,"direction":"top"})", true, 1},
        {R"({"id":1,"type":"MatchMove","x":1,"y":0})", true, 1},
        {R"({"id":1,"type":"MatchTennisBall","x":1})", true, 1},
        {R"({"id":18446744073709551615,"type":"MatchShuffle"})", false, 0},
    };
    for (const auto& c : cases) {
        // A good event follows the bad one, to show that reading goes on past index 0.
        const std::string text =
            std::string(R"({"events":[)") + c.element + R"(,{"id":2,"type":"MatchTurnFinish"}]})";
        std::string error;
        auto data = MatchData::Read(json::parse(text), &error);
        ASSERT_TRUE(data) << text;
        EXPECT_NE(error.find("event 0"), std::string::npos) << text << " -> " << error;
        ASSERT_EQ(data->events.size(), 2u) << text;
        auto* bad = dynamic_cast<MatchUnknown*>(data->events[0].get());
        ASSERT_NE(bad, nullptr) << text;
        // A non-empty problem marks the element as malformed; for an unknown kind it would be
        // empty.
        EXPECT_FALSE(bad->problem.empty()) << text;
        EXPECT_EQ(bad->hasId, c.hasId) << text;
        EXPECT_EQ(bad->id, c.id) << text;
        EXPECT_NE(dynamic_cast<MatchTurnFinish*>(data->events[1].get()), nullptr) << text;
    }
}

// Here the record itself is wrong, so there is no single element to set aside: events that are a
// number, a map that jumps from "0" to "2", and a root that is an array or null.
TEST(MatchRecords, MalformedRecordsFailToRead) {
    const char* cases[] = {
        R"({"events":5})",
        R"({"events":{"0":{"id":1,"type":"MatchShuffle"},"2":{"id":2,"type":"MatchShuffle"}}})",
        R"([1,2])",
        R"(null)",
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(MatchData::Read(json::parse(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The 10000 events must outnumber kMaxEvents for this to reach the bound. Keeping one element
// beyond it makes an overlong record differ in size from one that is exactly full.
TEST(MatchRecords, ReadingStopsOneElementBeyondTheBound) {
    json events = json::array();
    for (int i = 0; i < 10000; ++i) events.push_back({{"id", i + 1}, {"type", "MatchShuffle"}});
    std::string error;
    auto data = MatchData::Read(json{{"events", events}}, &error);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->events.size(), MatchData::kMaxEvents + 1);
}

TEST(MatchRecords, GameDataFindsTheOpponentByUserId) {
    GameData game;
    game.id = "abc";
    game.players[0] = VelmorUser("me", "Me");
    game.players[1] = VelmorUser("them", "Them");
    EXPECT_EQ(game.Opponent("me").UserId(), "them");
    EXPECT_EQ(game.Opponent("them").UserId(), "me");
    EXPECT_TRUE(game.HasPlayer("them"));
    EXPECT_FALSE(game.HasPlayer("x"));
    // The players are written as an array in slot order, with the user id under "uid".
    const auto j = game.GetSerializedData();
    EXPECT_EQ(Keys(j), (std::vector<std::string>{"id", "players", "data"}));
    EXPECT_EQ(j["players"][1]["uid"], "them");
}

TEST(MatchRecords, AStoredAgainstBotFlagIsNotTaken) {
    // Another client setting it would stop this device from writing its moves.
    auto back = MatchData::Read(json::parse(R"({"player":"u1","isAgainstBot":true})"), nullptr);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isAgainstBot);
    EXPECT_TRUE(back->events.empty());
}

}  // namespace
