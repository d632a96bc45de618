/*
 * Checks the remote settings models by reading JSON text into them with ReadRemoteModel and
 * writing them out again with WriteRemoteModel. The cases pin how forgiving the reader is: a
 * missing field, a value of the wrong type or a number out of range leaves just that field alone,
 * while text that is not a JSON object is refused as a whole. The round trips tie both directions
 * together, so a name known to one side only shows up as a difference between two parsed objects.
 * Each case builds its own models and shares nothing with the others.
 */
#include <gtest/gtest.h>

#include "framework/config/RemoteConfigModels.h"

// The keys are spelled out because they do not follow from the type names: InGame_RCSettings
// answers "INGAME_DATA" and MultiplayerSettings answers "MULTIPLAYER_DATA". Renaming a class must
// leave these strings as they are.
TEST(RemoteConfigModels, KeysMatchTheirConstants) {
    EXPECT_EQ(GamePlay_RCSettings().key(), "GAME_PLAY");
    EXPECT_EQ(Experience_RCSettings().key(), "EXPERIENCE");
    EXPECT_EQ(Challenges_RCSettings().key(), "CHALLENGES");
    EXPECT_EQ(Roulette_RCSettings().key(), "ROULETTE");
    EXPECT_EQ(InternalAds_RCSettings().key(), "INTERNAL_ADS");
    EXPECT_EQ(IAPS_RCSettings().key(), "IAPS");
    EXPECT_EQ(InGame_RCSettings().key(), "INGAME_DATA");
    EXPECT_EQ(Booster_RCSettings().key(), "BOOSTER_DATA");
    EXPECT_EQ(Bot_RCSettings().key(), "BOT_DATA");
    EXPECT_EQ(Tutorials_RCSettings().key(), "TUTORIALS");
    EXPECT_EQ(SinglePlayer_RCSettings().key(), "SINGLE_PLAYER");
    EXPECT_EQ(ADS_RCSettings().key(), "ADS");
    EXPECT_EQ(MultiplayerSettings().key(), "MULTIPLAYER_DATA");
}

// Absence is handled at each depth: TURN_MAX_TIME is missing at the top, WaitTimeTutorial is
// missing inside a HINT that is present, and CANTIDAD_MOVIMIENTOS is missing as a whole.
TEST(RemoteConfigModels, MissingFieldKeepsZeroState) {
    InGame_RCSettings m;
    ASSERT_TRUE(ReadRemoteModel(R"({"SHUFFLE_NUMBER": 2, "HINT": {"WaitTime": 1.5}})", m));
    EXPECT_EQ(m.TURN_MAX_TIME, 0);
    EXPECT_EQ(m.SHUFFLE_NUMBER, 2);
    EXPECT_FLOAT_EQ(m.HINT.WaitTime, 1.5f);
    EXPECT_TRUE(m.HINT.WaitTimeTutorial.empty());
    EXPECT_TRUE(m.CANTIDAD_MOVIMIENTOS.NORMAL.empty());
}

TEST(RemoteConfigModels, WrongTypesAreIgnoredFieldByField) {
    GamePlay_RCSettings m;
    // The read reports success although several values are unusable, because only the outer text
    // decides the result.
    ASSERT_TRUE(ReadRemoteModel(
        R"({"FB_COINS": "lots", "USE_FLAGS": 1, "BOT_WAIT_TIME": 3, "BOOSTER_LOCKED_TIME": 4294967296,
            "RATE_LEVELS": [3, 7.0, 8.5], "SUGAR_MODE_GAMES_AMOUNT": 5})",
        m));
    EXPECT_EQ(m.FB_COINS, 0);
    // A number is not converted to a bool, so 1 leaves the flag false.
    EXPECT_FALSE(m.USE_FLAGS);
    // The other direction is allowed: an integer such as 3 is a valid value for a float field.
    EXPECT_FLOAT_EQ(m.BOT_WAIT_TIME, 3.f);
    // 4294967296 is 2 to the power 32, beyond the range of a 32-bit int, so the field keeps its 0.
    EXPECT_EQ(m.BOOSTER_LOCKED_TIME, 0);
    // List elements are judged one by one. 7.0 is a whole number and becomes 7, while 8.5 is not
    // and leaves a 0 in its slot, so the positions of the other elements do not shift.
    EXPECT_EQ(m.RATE_LEVELS, (std::vector<int>{3, 7, 0}));
    EXPECT_EQ(m.SUGAR_MODE_GAMES_AMOUNT, 5);
}

TEST(RemoteConfigModels, NonObjectTextIsRefusedAndModelUntouched) {
    Booster_RCSettings m;
    // A value other than the default makes a model that was cleared before parsing visible.
    m.OVNI_RADIUS = 9;
    std::string error;
    // The texts cover empty input, a cut-off object, and valid JSON whose outermost value is an
    // array, a number or null.
    for (const char* text : {"", "{", "[1,2]", "42", "null"}) {
        EXPECT_FALSE(ReadRemoteModel(text, m, &error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(m.OVNI_RADIUS, 9);
    }
}

TEST(RemoteConfigModels, BoosterPricesFromParallelArrays) {
    InternalAds_RCSettings m;
    ASSERT_TRUE(ReadRemoteModel(R"({"BOOSTERS_PRICE": {"_keys": ["Ovni"], "_values": [150]}})", m));
    int price = 0;
    EXPECT_TRUE(m.BOOSTERS_PRICE.TryGetValue("Ovni", price));
    EXPECT_EQ(price, 150);
    EXPECT_FALSE(m.BOOSTERS_PRICE.TryGetValue("Frisbee", price));
    EXPECT_EQ(m.BOOSTERS_PRICE.Count(), 1);

    // Pairing by index gives a=1, b=2 and a=3 and leaves c over, so two distinct keys remain.
    CurrencyDictionaryData d{{"a", "b", "a", "c"}, {1, 2, 3}};
    EXPECT_TRUE(d.TryGetValue("a", price));
    EXPECT_EQ(price, 3);               // the last of repeated keys wins
    EXPECT_FALSE(d.ContainsKey("c"));  // no value paired with it
    EXPECT_EQ(d.Count(), 2);
}

// The order of the written names is part of the format checked here. It is not alphabetical, since
// the BOT_RANK names come last, so a JSON type that sorts its keys would fail.
TEST(RemoteConfigModels, BoosterDataFieldOrder) {
    Booster_RCSettings m;
    m.POINTS_OVNI = 12;
    m.KING_DOG_RADIUS = 5;
    const RCJson j = RCJson::parse(WriteRemoteModel(m));
    std::vector<std::string> names;
    for (auto it = j.begin(); it != j.end(); ++it) names.push_back(it.key());
    const std::vector<std::string> expected{
        "POINTS_AGUJERO_NEGRO",   "POINTS_ASPIRADOR",        "POINTS_FRISBEE",
        "POINTS_KING_DOG",        "POINTS_LATA_DE_COMIDA",   "POINTS_OVNI",
        "KING_DOG_RADIUS",        "LATA_DE_COMIDA_RADIUS",   "OVNI_RADIUS",
        "BOT_RANK_AGUJERO_NEGRO", "BOT_RANK_ASPIRADOR",      "BOT_RANK_FRISBEE",
        "BOT_RANK_KING_DOG",      "BOT_RANK_LATA_DE_COMIDA", "BOT_RANK_OVNI"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(j["POINTS_OVNI"], 12);
}

// A full remote object read and written back keeps every name and value.
template <class T>
void ExpectRoundTrip(const char* text) {
    T m;
    ASSERT_TRUE(ReadRemoteModel(text, m)) << text;
    // Both sides are parsed before they are compared, so spacing in the literals does not matter.
    // The key only labels a failure.
    EXPECT_EQ(RCJson::parse(WriteRemoteModel(m)), RCJson::parse(text)) << T().key();
}

// Each literal has to list the complete set of fields of its model. The writer also emits fields
// that were not in the input, so a field left out of the literal would make the two sides differ.
TEST(RemoteConfigModels, RoundTripKeepsNamesAndValues) {
    ExpectRoundTrip<InGame_RCSettings>(R"({
      "TURN_MAX_TIME": 20, "CHANGE_TURN_INFO_TIME": 2, "SHUFFLE_NUMBER": 1, "TENNIS_BALL_NUMBER": 1,
      "BOMBA_NORMAL_RADIO": 2, "BOMBA_DOBLE_RADIO": 8, "TUTORIAL_POINTS_MULTIPLIER": [3, 2, 2],
      "CANTIDAD_MOVIMIENTOS": {"PRIMER_NIVEL": [1], "SEGUNDO_NIVEL": [2], "TERCER_NIVEL": [3], "NORMAL": [2, 2]},
      "HINT": {"WaitTime": 5.5, "WaitTimeTutorial": [1.5, 2.0, 3.0], "AnimationTimes": 2,
               "RepeatAnimation": true, "WaitBetweenAnimation": 0.5},
      "COACHDIALOG": {"WaitTime": 4.0}, "HIGHLIGHT": {"WaitTime": 3.0},
      "COMBO_MESSAGES": {"Boom": 1, "Excelent": 2, "Fresh": 3, "OMG": 4, "Super": 5, "Wow": 6, "Yeah": 7}})");
    ExpectRoundTrip<Challenges_RCSettings>(R"({
      "CHALLENGES": [{"id": "c1", "initDate": "2024-01-01", "endDate": "2024-02-01",
                      "rewards": [{"Currency_Key": "Money", "Amount": 50, "HasPlus": true}]}],
      "UNLOCK_LEVEL": 3})");
    ExpectRoundTrip<Roulette_RCSettings>(R"({"LOOT_TABLE": {
      "tables": [{"id": 1, "loots": [{"id": {"X": 1, "Y": 2}, "tier": 1, "reward_string": "100c", "chances": 5}]}],
      "progression_sets": [{"language": "en", "progression": [{"id": {"language": "en", "id": 3},
                             "min_level": 2, "roulette_id": 1}]}],
      "tiers": [{"tier": 1, "chances": 50}], "chance_base": 100}})");
    ExpectRoundTrip<IAPS_RCSettings>(R"({"MARKET_DATA": {
      "IAPs": [{"id": "buy_coins1", "type": 0, "market_type": -1, "rewards_string": "500c",
                "original_iap": "", "sprite": "coins1", "fakePrice": "0.99"}],
      "discount_identifier": "d", "premium_IAP": "p", "noads_IAP": "noads", "specialOffer_IAP": "s",
      "excluded_noads": ["roulette"]}})");
    // The price dictionary must come back as the same two parallel arrays in the same order, Ovni
    // with 150 before Frisbee with 200.
    ExpectRoundTrip<InternalAds_RCSettings>(R"({
      "BOOSTERS_PRICE": {"_keys": ["Ovni", "Frisbee"], "_values": [150, 200]}, "BOOSTERS_AMOUNT": 1,
      "BOOSTER_INTERNAL_AD_TIME": 60, "BOOSTER_INTERNAL_AD_LEVEL": 3, "SPECIAL_OFFER_INIT_TIME": 30,
      "SPECIAL_OFFER_DURATION": 15,
      "SPECIAL_OFFERS_DATA": [{"ID": "o1", "titleKey": "<T>", "rewards": [], "level": 2}]})");
    ExpectRoundTrip<Bot_RCSettings>(R"({"PRIORITY_CONFIG": "a;b", "MAX_FAIL": [1, 2],
      "DELAY_SECONDS": [1, 3], "LEVEL_RANGE": [-1, 1], "DELAY_SECONDS_TUTORIAL": 2})");
    ExpectRoundTrip<ADS_RCSettings>(R"({"SECONDS_WITHOUT_AD": 30, "THRLVL_INITIAL_INTERSTITIAL": 1,
      "THRLVL_STATIC_INTERSTITIAL": 2, "THRLVL_VIDEO_INTERSTITIAL": 3, "INTERSTITIAL_BEFORE_GAME": true,
      "INTERSTITIAL_AFTER_GAME": false, "INTERSTITIAL_AFTER_SHOP": true})");
    ExpectRoundTrip<Experience_RCSettings>(R"({"EXP_TO_NEXT_LEVEL": [10, 20], "EXP_WIN": [5],
      "EXP_LOSE": [2], "COINS_NORMAL_BOOSTER": 10, "COINS_PREMIUM_BOOSTER": 20})");
    // The empty SINGLE_LEVEL_2 is a value like the others and has to be written as an empty
    // string, not dropped.
    ExpectRoundTrip<Tutorials_RCSettings>(R"({"SINGLE_LEVEL_1": "7w;7h", "SINGLE_LEVEL_2": "",
      "SINGLE_LEVEL_3": "x", "BOOSTERS_MENU_TUTORIAL_LEVEL": 4, "BOOSTERS_GAMEPLAY_TUTORIAL_LEVEL": 5})");
    ExpectRoundTrip<SinglePlayer_RCSettings>(
        R"({"FROM_GAME_TO_BOOSTER_SELECT": true, "LEVELS": "1i|2i"})");
}

// 1e39 fits a double but exceeds the largest float, about 3.4e38, so a plain narrowing would store
// infinity. The last text is a string holding a number, which is not converted either.
TEST(RemoteConfigModels, FloatsBeyondTheFloatRangeKeepTheField) {
    for (const char* bad : {"1e39", "-1e39", "1e300", "\"2\""}) {
        SCOPED_TRACE(bad);
        GamePlay_RCSettings g;
        // Starting from 4 tells a field that was kept from one that was reset to 0.
        g.BOT_WAIT_TIME = 4;
        ASSERT_TRUE(ReadRemoteModel(
            std::string(R"({"BOT_WAIT_TIME": )") + bad + R"(, "COACH_WAIT_TIME": 1.5})", g));
        EXPECT_EQ(g.BOT_WAIT_TIME, 4.0f);
        EXPECT_EQ(g.COACH_WAIT_TIME, 1.5f);
        // The JSON writer prints infinity as null, so a null in the output would reveal a
        // non-finite float in the model.
        EXPECT_EQ(WriteRemoteModel(g).find("null"), std::string::npos);
    }
    GamePlay_RCSettings g;
    // 3e38 lies just below the float limit and must still be accepted.
    ASSERT_TRUE(ReadRemoteModel(R"({"BOT_WAIT_TIME": 3e38})", g));
    EXPECT_EQ(g.BOT_WAIT_TIME, 3e38f);
}
