// The shipped notification settings: all eight templates read without a warning, every title,
// body and button text is a key the localization table has in all six languages, and every
// packed large image is there as a PNG the desktop's service can show.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "progression/notifications/NotificationSettings.h"

namespace {

using namespace VelmorNotifications;
namespace fs = std::filesystem;

const fs::path kResources = GAME_RESOURCES_DIR;

// Key -> the six translations (EN ES FR DE PT RU) of the game's own table.
std::map<std::string, std::vector<std::string>> Table() {
    std::map<std::string, std::vector<std::string>> out;
    std::ifstream in(kResources / "Localization" / "Localization_Child.csv");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, ',');) cells.push_back(cell);
        if (cells.size() < 2) continue;
        out[cells[0]] = std::vector<std::string>(cells.begin() + 1, cells.end());
    }
    return out;
}

TEST(ShippedNotifications, EveryTemplateReadsAndEveryTextIsTranslatedIntoTheSixLanguages) {
    std::ifstream in(kResources / "Notifications" / "NotificatonSettings.json");
    ASSERT_TRUE(in) << "no shipped settings";
    const auto json = nlohmann::ordered_json::parse(in, nullptr, false);
    NotificationSettings s;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(NotificationSettings::Read(json, s, &error, &warnings)) << error;
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    const auto table = Table();
    const NotificationParameters* all[] = {&s.Notification_Boosters,       &s.Notification_SugarTimeAvailable,
                                           &s.Notification_CurrentChallengeEnd, &s.Notification_NextChallengeStarts,
                                           &s.Notification_SpinsAvailable, &s.Notification_NewSpin,
                                           &s.Notification_Generic,        &s.Notification_Generic_2};
    std::vector<const LocalizableString*> texts;
    for (const NotificationParameters* p : all) {
        texts.push_back(&p->title);
        texts.push_back(&p->body);
        for (const auto& b : p->Buttons) {
            texts.push_back(&b.buttonText);
            EXPECT_FALSE(b.buttonKey.empty());
        }
        EXPECT_GT(p->HoursToWait, 0);
        if (p->BigImageType == BigImageTypeEnum::StreamingAssets) {
            EXPECT_EQ(fs::path(p->BigImageURL).extension(), ".png") << p->BigImageURL;
            EXPECT_TRUE(fs::exists(kResources / "NotificationBanners" / p->BigImageURL)) << p->BigImageURL;
        }
    }
    for (const LocalizableString* t : texts) {
        ASSERT_TRUE(t->translatable) << t->value << " is not a key";
        auto it = table.find(t->value);
        ASSERT_NE(it, table.end()) << t->value << " is not in the table";
        ASSERT_EQ(it->second.size(), 6u) << t->value;
        for (const auto& cell : it->second) EXPECT_FALSE(cell.empty()) << t->value;
    }
    EXPECT_NE(s.Notification_Generic.title.value, s.Notification_Generic_2.title.value);
}

}  // namespace
