// The challenges the game ships: the remote defaults' list and the settings asset agree, one
// challenge always runs from December 2026 to the end of 2032, every track rises to its trophy,
// and every image the settings name is a sprite of the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "framework/config/RemoteConfigModels.h"
#include "progression/challenges/ChallengesSettings.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Parsing runs with exceptions off, so a missing or malformed file yields a discarded value
// instead of a throw.
Json ReadFile(const fs::path& p) {
    std::ifstream in(p);
    return Json::parse(in, nullptr, false);
}

// The defaults are stored as two parallel arrays, so the index of "CHALLENGES" in _keys picks its
// entry in _values. If the key is absent the model comes back as constructed, and the caller's
// check for an empty list is what stops the test.
Challenges_RCSettings ShippedList() {
    const Json remote = ReadFile(fs::path(GAME_RESOURCES_DIR) / "RemoteConfig" / "RemoteConfigSettings.json");
    const Json& keys = remote["DefaultsDictionary"]["_keys"];
    const Json& values = remote["DefaultsDictionary"]["_values"];
    Challenges_RCSettings model;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == "CHALLENGES") {
            EXPECT_TRUE(ReadRemoteModel(values[i]["StringValue"].dump(), model));
        }
    }
    return model;
}

TEST(ShippedChallenges, OneAlwaysRunsAndEveryTrackEndsInItsTrophy) {
    const Challenges_RCSettings model = ShippedList();
    ASSERT_FALSE(model.CHALLENGES.empty());
    EXPECT_GT(model.UNLOCK_LEVEL, 0);
    ChallengesSettings settings;
    ASSERT_TRUE(ChallengesSettings::Read(ReadFile(fs::path(GAME_RESOURCES_DIR) / "Challenges" / "ChallengesSettings.json"),
                                         settings));
    const auto ids = settings.GetAllChallengesIDs();
    const std::set<std::string> known(ids.begin(), ids.end());

    // front() and back() are the earliest and latest challenge only because the loop below ties
    // each end to the next start. The first moment after 2032 is 2033-01-01.
    EXPECT_EQ(*model.CHALLENGES.front().InitDate(), DateTime(2026, 12, 1));
    EXPECT_GE(*model.CHALLENGES.back().EndDate(), DateTime(2033, 1, 1));
    for (size_t i = 0; i < model.CHALLENGES.size(); ++i) {
        const ChallengeData& c = model.CHALLENGES[i];
        EXPECT_EQ(ChallengeRecordProblem(c), "") << c.id << " " << c.initDate;
        EXPECT_TRUE(known.count(c.id)) << c.id;
        if (i + 1 < model.CHALLENGES.size()) {
            // An end is the very instant the next challenge starts: an earlier end leaves a gap, a
            // later one an overlap.
            EXPECT_EQ(c.EndDate(), model.CHALLENGES[i + 1].InitDate()) << "a gap or an overlap after " << c.initDate;
        }
        // Fatal on purpose, because the lines below call back() and front(), which need a track
        // with at least one step.
        ASSERT_FALSE(c.rewards.empty());
        EXPECT_EQ(c.rewards.back()["Currency_Key"], "Trophy") << c.initDate;
        EXPECT_GT(c.StepPoints().front(), 0) << "nothing unlocks for nothing";
        const auto steps = c.StepPoints();
        // Thresholds must rise strictly. The pop-up recognises a claimed step by its points alone,
        // so two steps with one threshold would turn claimed together.
        for (size_t s = 1; s < steps.size(); ++s) {
            EXPECT_GT(steps[s], steps[s - 1]) << c.initDate;
        }
    }

    const fs::path sprites = fs::path(GAME_RESOURCES_DIR) / "Sprites";
    std::vector<std::string> names = {settings.defaultTitleImage, settings.defaultBoneImage,
                                      settings.defaultTrophyImage};
    for (const std::string& id : ids) {
        // An id that is answered with the default picture has no look of its own and fails here.
        EXPECT_NE(settings.GetTitleImage(id), settings.defaultTitleImage) << id;
        EXPECT_NE(settings.GetBoneImage(id), settings.defaultBoneImage) << id;
        EXPECT_NE(settings.GetTrophyImage(id), settings.defaultTrophyImage) << id;
        for (const std::string& n : {settings.GetTitleImage(id), settings.GetBoneImage(id), settings.GetTrophyImage(id)})
            names.push_back(n);
        EXPECT_FALSE(settings.GetLightbackColor(id) == settings.defaultLightbackColor) << id;
    }
    for (const std::string& n : names) {
        EXPECT_TRUE(fs::exists(sprites / (n + ".svg"))) << n;
    }

    // Every id has its name in the six languages of the texts table.
    std::ifstream table(fs::path(GAME_RESOURCES_DIR) / "Localization" / "Localization_Child.csv");
    std::set<std::string> named;
    for (std::string line; std::getline(table, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        int fields = 1;
        bool empty = false;
        // Walks from comma to comma; a field is empty when the next comma, or the end of the line,
        // follows directly. "k,a,b" ends with fields at 3, and "k,,b" also sets empty.
        for (size_t at = comma, next; at != std::string::npos; at = next, ++fields) {
            next = line.find(',', at + 1);
            empty = empty || (next == std::string::npos ? line.size() : next) == at + 1;
        }
        // Seven fields are the key and its six texts; a row with an empty text does not count as
        // named.
        if (fields == 7 && !empty) named.insert(line.substr(0, comma));
    }
    for (const std::string& id : ids) {
        EXPECT_TRUE(named.count("<CHALLENGE_" + id + ">")) << id;
    }
}

}  // namespace
