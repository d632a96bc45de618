// What the game's start-up installs for the screens and the profile, seen on the player's road
// in the real game, headless: the single-player match record, the players' photos and the arena
// of the rank on the match screen, the online record after a credited reward, and the avatar a
// reward unlocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/HomeFixture.h"
#include "framework/remote/RemoteConfigManager.h"
#include "match3/records/OnlineEvents.h"
#include "matchscreen/InGameUIController.h"
#include "online/database/FirebaseDBManager.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"
#include "player/profile/RewardData.h"

namespace {

using namespace hometest;

// The mean colour of the square of side 2r around (x, y), origin top left.
Pixel Mean(const gametest::Shot& shot, int x, int y, int r) {
    long sr = 0, sg = 0, sb = 0, n = 0;
    for (int j = y - r; j <= y + r; ++j)
        for (int i = x - r; i <= x + r; ++i) {
            const Pixel p = shot.At(i, j);
            sr += p.r, sg += p.g, sb += p.b, ++n;
        }
    return {static_cast<int>(sr / n), static_cast<int>(sg / n), static_cast<int>(sb / n)};
}

void FireSearch() {
    GEvent_OnSearchGameInitialized e;
    e.FireEvent();
}

// The players' photos on the match screen, centres from the top left.
constexpr int kLeftPhotoX = 160, kRightPhotoX = 820, kPhotoY = 208;

TEST_F(HomeScripted, SinglePlayerFromHomePlaysOnAMatchRecordOfItsOwn) {
    std::string staleId;
    std::optional<GameData> played;
    Returning(3, 4);
    Listen<GEvent_OnGameInitialized>([&](GEvent_OnGameInitialized& e) { played = e.currentGame; });
    OnHome([&](MenuController*) -> engine::Routine {
        co_await Frames(30);
        // The last duel's record (the computer a search found) is still the current one.
        GEvent_OnMatchGameFound found;
        found.isAgainstBot = true;
        found.FireEvent();
        co_await Frames(2);
        if (auto stale = VelmorMultiplayer::CurrentMatch()) staleId = stale->id;
        GameFlow_Template::i()->Profile->GameMode = GameTypes::Singleplayer;
        FireSearch();
    });
    ASSERT_EQ(Run({"--frames", "600"}), 0);
    ASSERT_FALSE(staleId.empty());
    ASSERT_TRUE(played.has_value());
    EXPECT_EQ(Dump()["activeScene"], "Game");
    // A new record: no id, not a duel against the computer, the player and a generated rival.
    EXPECT_EQ(played->id, "");
    EXPECT_FALSE(played->data.isAgainstBot);
    EXPECT_EQ(played->players[0].Username(), "Guest 0001");
    EXPECT_FALSE(played->players[1].UserId().empty());
    EXPECT_NE(played->players[1].UserId(), played->players[0].UserId());
}

// A square photo of one colour, as a photo address answers it.
std::string SquarePhoto(const char* colour) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">") +
           "<rect width=\"64\" height=\"64\" fill=\"" + colour + "\"/></svg>";
}

bool Magenta(Pixel p) { return p.r > 200 && p.g < 80 && p.b > 200; }

// A linked player of rank 3 whose photo address is on a loopback server searches from the home
// screen and gets the computer: the match shows the downloaded photo on the left, the rival's own
// photo on the right and the third arena behind the board; the photo is cached under its id.
TEST_F(Home, TheMatchShowsThePlayersPhotosAndTheArenaOfTheRank) {
    LoopbackRoutes routes;
    routes.Set("/me.svg", {200, {}, SquarePhoto("#FF00FF")});
    LoopbackHttpServer server{routes.Handler()};
    std::string uid;
    std::optional<GameData> played;
    Returning(3, 4, [&](Profile& p) {
        p.User->SetPhotoURL(server.Url("/me.svg"));
        uid = p.User->UserId();
        RemoteConfigManager_Template::Profile_RCSettings->RC_GamePlaySettings->BOT_WAIT_TIME = 3.0f;
    });
    Listen<GEvent_OnGameInitialized>([&](GEvent_OnGameInitialized& e) { played = e.currentGame; });
    ASSERT_EQ(Run({"--frames", "1150", "--screenshot", Shot()}, kSearchRoad), 0);
    Keep("match_photos");
    ASSERT_EQ(Dump()["activeScene"], "Game");
    ASSERT_TRUE(played.has_value());
    EXPECT_TRUE(played->data.isAgainstBot);
    EXPECT_EQ(server.Requests("/me.svg"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "data" / "images" / uid));
    const gametest::Shot shot{Shot()};
    ASSERT_TRUE(shot.Loaded());
    EXPECT_TRUE(Magenta(Mean(shot, kLeftPhotoX, kPhotoY, 12)));
    // The rival's photo: a listed rival's own picture, a generated one's the anonymous one.
    const Pixel right = Mean(shot, kRightPhotoX, kPhotoY, 12);
    EXPECT_FALSE(Magenta(right));
    if (played->players[1].Photo()) {
        EXPECT_FALSE(Greyish(right)) << right.r << "," << right.g << "," << right.b;
    }
    // The third arena: its blue ground under the board.
    const Pixel ground = shot.At(440, 1890);
    EXPECT_NEAR(ground.r, 0x4A, 12);
    EXPECT_NEAR(ground.g, 0x7A, 12);
    EXPECT_NEAR(ground.b, 0xD0, 12);
}

// Each rank's match against the computer found from the home screen plays in the arena of its
// rank, the last arena past the end (the ground under the board, in the arenas' own colours).
// (Every run queues at a rank of its own: the embedded database lasts as long as the process.)
TEST_F(Home, EachRankPlaysInTheArenaOfItsRank) {
    struct Case {
        int rank;
        int r, g, b;
    } cases[] = {
        {2, 0xE8, 0x6A, 0x9A},
        {5, 0xE8, 0xC2, 0x5A},
        {21, 0xC0, 0x70, 0x3A},
        {30, 0xC0, 0x70, 0x3A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rank " + std::to_string(c.rank));
        Afresh();
        int shownRank = 0;
        Returning(c.rank, 4, [](Profile&) {
            RemoteConfigManager_Template::Profile_RCSettings->RC_GamePlaySettings->BOT_WAIT_TIME = 3.0f;
        });
        Listen<GEvent_OnGameInitialized>([&](GEvent_OnGameInitialized&) {
            shownRank = GameFlow_Template::i()->Profile->CurrentRank();
        });
        ASSERT_EQ(Run({"--frames", "1150", "--screenshot", Shot()}, kSearchRoad), 0);
        Keep("arena_" + std::to_string(c.rank));
        EXPECT_EQ(shownRank, c.rank);
        const Pixel ground = gametest::PixelAt(Shot(), 440, 1890);
        EXPECT_NEAR(ground.r, c.r, 12);
        EXPECT_NEAR(ground.g, c.g, 12);
        EXPECT_NEAR(ground.b, c.b, 12);
    }
}

// A booster bought with coins on the booster card is credited as a reward: the online record of
// a player linked to a social account is rewritten with the new balance; a guest's is not
// written (a guest's record goes with its experience changes).
TEST_F(HomeScripted, ABoughtBoosterReachesALinkedPlayersOnlineRecord) {
    struct Case {
        const char* name;
        std::string link;
        bool written;
    } cases[] = {{"linked", "fb-linked-7", true}, {"guest", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        std::string uid;
        int bought = -1;
        std::optional<nlohmann::json> record;
        bool read = false;
        Returning(3, 4, [&](Profile& p) {
            uid = p.User->UserId();
            p.User->SetFacebookID(c.link);
            p.User->UnlockedBoosters().push_back("King Dog");
            CurrencyManager::i()->SetCurrency("King Dog", 0);
            CurrencyManager::i()->SetCurrency(CurrencyManager::MONEY, 500);
        });
        OnHome([&](MenuController*) -> engine::Routine {
            while (Frame() < 470) co_await engine::NextFrame();
            bought = CurrencyManager::i()->GetCurrency("King Dog");
            FirebaseDBManager_Template::i()->ReadDataAsync(
                "users/" + uid, [&](platform::DbStatus, platform::DataSnapshot snap) {
                    read = true;
                    if (auto raw = snap.GetRawJsonValue()) record = nlohmann::json::parse(*raw);
                });
        });
        // The home screen's play button opens the booster cards; the King Dog's price buys it.
        ASSERT_EQ(Run({"--frames", "500", "--screenshot", Shot()}, "330 tap 540 440\n400 tap 359 762\n"), 0);
        Keep(std::string("booster_bought_") + c.name);
        EXPECT_EQ(bought, 3);
        ASSERT_TRUE(read);
        ASSERT_EQ(record.has_value(), c.written) << (record ? record->dump() : "");
        if (!record) continue;
        EXPECT_EQ(record->value("facebookID", ""), c.link);
        EXPECT_EQ((*record)["currencies"].value("King Dog", -1), 3) << record->dump();
    }
}

// An "Avatar" reward, credited as the store, the chest and the daily gift credit theirs, unlocks
// one of the avatars the player lacks: the chooser shows it unlocked, the saved profile and the
// linked player's online record hold it.
TEST_F(HomeScripted, AnAvatarRewardUnlocksAnAvatarThePlayerLacks) {
    const std::vector<std::string> owned{"Dog001", "Dog002", "Dog003"};
    std::string uid, unlocked;
    std::optional<nlohmann::json> record;
    Returning(3, 4, [&](Profile& p) {
        uid = p.User->UserId();
        p.User->SetFacebookID("fb-linked-8");
        p.User->UnlockedAvatars() = owned;
    });
    OnHome([&](MenuController*) -> engine::Routine {
        co_await Frames(30);
        std::vector<RewardData> rewards{RewardData(RewardData::AVATAR, "", 1, "white", false, false, "")};
        RewardData::GiveRewardsToPlayer(rewards);
        unlocked = rewards[0].RewardSprite_Key;
        co_await Frames(5);
        FirebaseDBManager_Template::i()->ReadDataAsync("users/" + uid, [&](platform::DbStatus, platform::DataSnapshot snap) {
            if (auto raw = snap.GetRawJsonValue()) record = nlohmann::json::parse(*raw);
        });
    });
    // The home screen's avatar opens the chooser.
    ASSERT_EQ(Run({"--frames", "520", "--screenshot", Shot()}, "400 tap 540 1080\n"), 0);
    Keep("avatar_reward");
    ASSERT_FALSE(unlocked.empty());
    EXPECT_EQ(std::count(owned.begin(), owned.end(), unlocked), 0) << unlocked;
    const nlohmann::json dump = Dump();
    EXPECT_EQ(One(dump, "AvatarPopUp")["title"], "Choose your dog\n4/20");
    int shown = 0;
    for (const auto& [path, cell] : Components(dump, "AvatarUI"))
        if (cell["inUse"] && cell["avatarName"] == unlocked) {
            ++shown;
            EXPECT_FALSE(cell["locked"].get<bool>()) << path;
        }
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ((*record)["unlockedAvatars"], (nlohmann::json{"Dog001", "Dog002", "Dog003", unlocked}));
    engine::Application::SetPersistentDataPath(dir.Path() / "data");
    Profile saved = Profile(1).Load();
    ASSERT_TRUE(saved.User);
    EXPECT_EQ(saved.User->UnlockedAvatars(), (std::vector<std::string>{"Dog001", "Dog002", "Dog003", unlocked}));
}

// A rank-1 player at the booster-screen step arrives home: the booster pop-up opens at once and the
// game's start-up has given its lesson the coach, whose bubble shows in the pop-up with its
// translated pages; tutorial matches have their installer.
TEST_F(Home, TheStartUpInstallsTheTutorialsBoosterLessonAndMatches) {
    InGameUIController::TutorialInstaller = nullptr;
    Returning(1, 0, [](Profile&) { CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 2); });
    ASSERT_EQ(Run({"--frames", "420"}), 0);
    EXPECT_TRUE(static_cast<bool>(InGameUIController::TutorialInstaller));
    const nlohmann::json dump = Dump();
    EXPECT_TRUE(One(dump, "BoostersPopUp").value("tutorial", false));
    const nlohmann::json coach = One(dump, "TutorialBoostersCoachDialog");
    EXPECT_TRUE(coach.value("shown", false));
    // One of its three pages, translated.
    const int page = coach.value("page", -1);
    EXPECT_GE(page, 0);
    EXPECT_LE(page, 2);
    const std::string text = coach.value("text", "");
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.rfind("<TUTORIAL_BOOSTERS_SCREEN_", 0), 0u) << text;
}

// The game binary on a fresh data folder, no input: the newcomer's first match is the first
// tutorial match against the coach, a single-player level whose panel on the right shows the
// tutorial's label where a duel shows the opponent; the guest, without a photo address, shows
// the anonymous photo.
TEST(InstalledHooksBinary, ANewcomersFirstMatchIsTheCoachsTutorialWithTheGuestsAnonymousPhoto) {
    TempDir dir;
    const std::string shot = (dir.Path() / "shot.png").string();
    ASSERT_EQ(gametest::ExecGame(GAME_BINARY,
                                 {"--headless", "--frames", "900", "--data-dir", (dir.Path() / "data").string(),
                                  "--dump-state", (dir.Path() / "state.json").string(), "--screenshot", shot},
                                 {.log = dir.Path() / "log.txt"}),
              0)
        << gametest::ReadText(dir.Path() / "log.txt");
    const nlohmann::json dump = gametest::LoadDump(dir.Path() / "state.json");
    EXPECT_EQ(dump["activeScene"], "Game");
    EXPECT_NE(gametest::ReadText(dir.Path() / "log.txt").find("Match: against Coach D."), std::string::npos);
    EXPECT_TRUE(gametest::ShowsText(dump, "Tutorial\n<size=35>1</size>"));
    const gametest::Shot png(shot);
    ASSERT_TRUE(png.Loaded());
    // The grey-blue anonymous photo on the left.
    const Pixel guest = Mean(png, kLeftPhotoX, kPhotoY, 12);
    EXPECT_GT(guest.b, guest.r) << guest.r << "," << guest.g << "," << guest.b;
}

}  // namespace
