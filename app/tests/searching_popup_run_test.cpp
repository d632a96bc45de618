// The searching pop-up in the game, headless, reached the player's way: the home screen's
// play button, then the booster card's Play. Its opening, a cancel or the back key during and
// after the entry, a found opponent (the computer, on the embedded database) up to the match
// scene, and an announced game that never becomes ready.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Engine.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "menus/MenuController.h"
#include "online/database/FirebaseDBManager.h"
#include "online/searching/SearchingPopUp.h"
#include "ui/popups/PopUps.h"

namespace {

int Frame() { return static_cast<int>(engine::Time::FrameCount()); }

struct Pixel {
    int r = -1, g = -1, b = -1;
};
// (x, y) from the top left of the 1080x1920 screenshot.
Pixel At(const std::string& file, int x, int y) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return {};
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    Uint8 r, g, b, a;
    SDL_GetRGBA(static_cast<Uint32*>(img->pixels)[y * (img->pitch / 4) + x], img->format, &r, &g, &b, &a);
    SDL_FreeSurface(img);
    return {r, g, b};
}
int Sum(Pixel p) { return p.r + p.g + p.b; }

const nlohmann::json* Object(const nlohmann::json& dump, const std::string& path) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (o["path"] == path) return &o;
    return nullptr;
}
bool Active(const nlohmann::json& dump, const std::string& path) {
    const nlohmann::json* o = Object(dump, path);
    EXPECT_TRUE(o) << "no object " << path;
    return o && (*o)["activeInHierarchy"].get<bool>();
}
std::string LabelText(const nlohmann::json& dump, const std::string& path) {
    if (const nlohmann::json* o = Object(dump, path))
        for (const auto& c : (*o)["components"])
            if (c.contains("text")) return c["text"];
    return "<none>";
}
nlohmann::json One(const nlohmann::json& dump, const std::string& type) {
    return gametest::RequireComponent(dump, type);
}

constexpr const char* kPopUp = "PopUpPool/SearchingPopUp(Clone)";
const std::string kMissingGame(32, 'a');  // a game id with no record
std::string Part(const std::string& child) { return std::string(kPopUp) + "/Panel/" + child; }

// The home screen's play button, then the booster card's Play (input origin bottom left);
// the pop-up opens with the second tap.
constexpr int kPlay = 330;
constexpr int kOpen = kPlay + 90;
const std::string kRoad = std::to_string(kPlay) + " tap 540 440\n" + std::to_string(kOpen) + " tap 360 1234\n";
// The pop-up's cancel button, 1511 pixels below the top.
std::string CancelAt(int frame) { return std::to_string(frame) + " tap 540 409\n"; }
std::string EscapeAt(int frame) { return std::to_string(frame) + " key Escape\n"; }

// What the run saw of the pop-up, sampled every frame while it ran.
struct Seen {
    int openFrame = -1, closedFrame = -1, sceneFrame = -1;
    std::string elapsedAtOpen, nameAtOpen;
    std::vector<std::string> announced;  // every matchmaking announcement ("" for a release)
    std::vector<std::string> order;      // the opener's close and the scene changes
    bool queuedWhileClosed = false;      // ever queued with the pop-up closed after it opened
    bool queuedAtEnd = false;
    std::string ownId;
};

class SearchingPopUpRun : public ::testing::Test {
  protected:
    void TearDown() override {
        for (auto& t : tokens) t();
        engine::Screen::Reset();
    }
    template <class E, class F>
    void Listen(F fn) {
        E::RegisterListener(fn, this);
        tokens.push_back([this] {
            while (E::UnregisterListener(this)) {
            }
        });
    }
    // A player of `rank` past the tutorial (and the home screen's tip), with `botWait` seconds
    // before the computer comes in; the pop-up is watched from the home screen on. (The
    // embedded database lasts as long as the process: runs of one test that may leave a player
    // queued take ranks of their own.)
    void Returning(float botWait, int rank = 3) {
        rank_ = rank;
        Listen<GEvent_GF_AfterSplash>([=](GEvent_GF_AfterSplash&) {
            GameFlow_Template::i()->Profile->CurrentRank(rank);
            GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
            RemoteConfigManager_Template::Profile_RCSettings->RC_GamePlaySettings->BOT_WAIT_TIME = botWait;
        });
        Listen<GEvent_OnMatchGameFound>([this](GEvent_OnMatchGameFound& e) { seen.announced.push_back(e.gameID); });
        Listen<GEvent_GF_SceneChange>([this](GEvent_GF_SceneChange& e) {
            if (seen.openFrame < 0) return;  // the way to the home screen
            seen.order.push_back("scene " + e.sceneName);
            if (e.sceneName == "Game" && seen.sceneFrame < 0) seen.sceneFrame = Frame();
        });
        Listen<GEvent_InitializeBackground>([this](GEvent_InitializeBackground&) {
            if (MenuController* m = MenuController::i()) m->StartCoroutine(Watch());
        });
    }
    engine::Routine Watch() {
        bool wrapped = false;
        for (;;) {
            co_await engine::NextFrame();
            const bool open = PopUp_Template::IsAdvancedPopUpActive(SearchingPopUp::ALIAS);
            auto* p = engine::FindObjectOfType<SearchingPopUp>();
            if (open && seen.openFrame < 0 && p) {
                seen.openFrame = Frame();
                seen.elapsedAtOpen = p->elapsedTimeText ? p->elapsedTimeText->text() : "";
                seen.nameAtOpen = p->p1Name ? p->p1Name->text() : "";
                seen.ownId = GameFlow_Template::i()->Profile->User->UserId();
            }
            // The opener's close, in order with the scene changes.
            if (open && !wrapped && SearchingPopUp::DoOnClose) {
                wrapped = true;
                auto before = SearchingPopUp::DoOnClose;
                SearchingPopUp::DoOnClose = [this, before] {
                    seen.order.push_back("opener closed");
                    before();
                };
            }
            if (seen.openFrame > 0 && !open && seen.closedFrame < 0) seen.closedFrame = Frame();
            if (seen.openFrame > 0 && !seen.ownId.empty())
                if (auto* db = FirebaseDBManager_Template::i())
                    db->ReadDataAsync("queue/" + std::to_string(rank_) + "/" + seen.ownId, [this](platform::DbStatus, platform::DataSnapshot s) {
                        seen.queuedAtEnd = s.Exists();
                        if (s.Exists() && !PopUp_Template::IsAdvancedPopUpActive(SearchingPopUp::ALIAS))
                            seen.queuedWhileClosed = true;
                    });
        }
    }
    // At `frame`, what the matching service does when it pairs the player: claims the queue
    // entry, then writes the game assignment.
    engine::Routine AssignAt(int frame, std::string gameId) {
        while (Frame() < frame) co_await engine::NextFrame();
        const std::string id = GameFlow_Template::i()->Profile->User->UserId();
        auto* db = FirebaseDBManager_Template::i();
        db->RemoveValueAsync("queue/" + std::to_string(rank_) + "/" + id, nullptr);
        db->SetValueAsync("users/" + id + "/currentGame", platform::DbValue(gameId), nullptr);
    }
    nlohmann::json Run(int frames, const std::string& input) {
        dir.Write("input.txt", input);
        const std::string state = (dir.Path() / "state.json").string();
        std::vector<std::string> args = {"game",        "--headless",   "--frames", std::to_string(frames),
                                         "--data-dir",  Data(),         "--input",  (dir.Path() / "input.txt").string(),
                                         "--dump-state", state,         "--screenshot", Shot()};
        std::vector<const char*> argv;
        for (auto& a : args) argv.push_back(a.c_str());
        EXPECT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);
        return nlohmann::json::parse(std::ifstream(state));
    }
    // GAME_TEST_SHOTS names a folder that keeps a copy of each screenshot (for a look by eye).
    void Keep(const std::string& name) const {
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            std::filesystem::copy_file(Shot(), std::filesystem::path(keep) / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    std::string Data() const { return (dir.Path() / "data").string(); }
    std::string Shot() const { return (dir.Path() / "shot.png").string(); }

    TempDir dir;
    std::vector<std::function<void()>> tokens;
    Seen seen;
    int rank_ = 3;
};

TEST_F(SearchingPopUpRun, TheBoosterCardsPlayOpensItAtZeroWithTheOwnCardAndTheEstimate) {
    Returning(20.7f);
    const nlohmann::json dump = Run(kOpen + 150, kRoad);
    Keep("searching_popup");
    EXPECT_EQ(dump["activeScene"], "Menu");
    EXPECT_GT(seen.openFrame, kOpen);
    EXPECT_LE(seen.openFrame, kOpen + 10);
    EXPECT_EQ(seen.elapsedAtOpen, "00:00");
    EXPECT_EQ(seen.nameAtOpen, "Guest 0001");
    const nlohmann::json p = One(dump, "SearchingPopUp");
    EXPECT_EQ(p["state"], "searching");
    EXPECT_TRUE(p["interactable"].get<bool>());
    // Whole seconds from the opening to the last clock tick (a whole second of the clock),
    // 2.4 s after the opening.
    EXPECT_EQ(p["elapsed"], "00:01");
    // "BOT_WAIT_TIME" 20.7: its whole seconds plus 0 to 4.
    const int estimate = p["estimateSeconds"];
    EXPECT_GE(estimate, 20);
    EXPECT_LE(estimate, 24);
    EXPECT_EQ(p["estimate"], "00:" + std::to_string(estimate));
    EXPECT_EQ(LabelText(dump, Part("PlayerCard/Name")), "Guest 0001");
    EXPECT_TRUE(Active(dump, Part("CancelButton")));
    EXPECT_TRUE(Active(dump, Part("FindingOpponent")));
    EXPECT_FALSE(Active(dump, Part("GameFound")));
    EXPECT_TRUE(One(dump, "VelmorMultiplayer")["searching"].get<bool>());
    EXPECT_TRUE(seen.announced.empty());
    // The red cancel button, the dark time boxes and the dimmed home screen above the panel.
    const Pixel cancel = At(Shot(), 340, 1511);
    EXPECT_GT(cancel.r, 180);
    EXPECT_LT(cancel.g, 120);
    EXPECT_LT(Sum(At(Shot(), 130, 1300)), 150);
    EXPECT_LT(Sum(At(Shot(), 950, 1300)), 150);
    EXPECT_LT(Sum(At(Shot(), 540, 20)), 250);
}

// The player is either behind the open pop-up or out of the queue: a cancel or the back key
// during the entry does nothing, after it both leave the queue with the pop-up, announcing
// nothing.
TEST_F(SearchingPopUpRun, CancelAndTheBackKeyActOnlyAfterTheEntryAndLeaveTheQueue) {
    struct Case {
        const char* name;
        std::string input;
        bool closed;
        int rank;
    } cases[] = {
        {"cancel during the entry", CancelAt(kOpen + 6), false, 3},
        {"back key during the entry", EscapeAt(kOpen + 6), false, 4},
        {"cancel after it", CancelAt(kOpen + 6) + CancelAt(kOpen + 60), true, 5},
        {"back key after it", EscapeAt(kOpen + 60), true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& t : tokens) t();
        tokens.clear();
        seen = Seen();
        std::filesystem::remove_all(Data());
        Returning(20.7f, c.rank);
        const nlohmann::json dump = Run(kOpen + 150, kRoad + c.input);
        ASSERT_GT(seen.openFrame, 0);
        EXPECT_EQ(dump["activeScene"], "Menu");
        EXPECT_EQ(One(dump, "SearchingPopUp")["state"], c.closed ? "closed" : "searching")
            << One(dump, "VelmorMultiplayer") << One(dump, "MenuController") << " opened at " << seen.openFrame;
        EXPECT_EQ(Active(dump, kPopUp), !c.closed);
        const nlohmann::json mp = One(dump, "VelmorMultiplayer");
        EXPECT_EQ(mp["searching"].get<bool>(), !c.closed);
        EXPECT_EQ(mp["queuedAs"].get<std::string>().empty(), c.closed);
        EXPECT_EQ(seen.queuedAtEnd, !c.closed);
        EXPECT_FALSE(seen.queuedWhileClosed);
        // The opener's close freed the home screen's search.
        EXPECT_EQ(One(dump, "MenuController")["searching"].get<bool>(), !c.closed);
        EXPECT_EQ(seen.order, c.closed ? std::vector<std::string>{"opener closed"} : std::vector<std::string>{});
        EXPECT_TRUE(seen.announced.empty());
        if (c.closed) {
            EXPECT_GT(seen.closedFrame, kOpen + 60);
            EXPECT_TRUE(One(dump, "MenuController")["play"].get<bool>());
        }
    }
}

// No one else searches on the embedded database: the computer comes after "BOT_WAIT_TIME",
// the reel rests on it and, "SEARCH_WAIT_TIME" later, the opener's close runs, then the match
// scene loads.
TEST_F(SearchingPopUpRun, AFoundOpponentRestsTheReelThenTheMatchLoads) {
    const float botWait = 3.0f;
    Returning(botWait);
    const int found = kOpen + static_cast<int>(botWait * 60);
    const nlohmann::json atRest = Run(found + 90, kRoad + EscapeAt(found + 30));
    Keep("searching_popup_found");
    ASSERT_EQ(seen.announced.size(), 1u);
    EXPECT_EQ(seen.announced[0], "");  // the computer
    const nlohmann::json p = One(atRest, "SearchingPopUp");
    EXPECT_EQ(p["state"], "waitingToLoad") << "the back key does not drop a found game";
    const nlohmann::json sound = One(atRest, "SoundSystem");
    EXPECT_FALSE(Active(atRest, Part("CancelButton")));
    EXPECT_FALSE(Active(atRest, Part("ElapsedTime")));
    EXPECT_FALSE(Active(atRest, Part("EstimatedTime")));
    EXPECT_FALSE(Active(atRest, Part("FindingOpponent")));
    EXPECT_TRUE(Active(atRest, Part("GameFound")));
    const nlohmann::json reel = One(atRest, "SearchingScrollingImages");
    EXPECT_EQ(reel["spin"], "still");
    const std::string opponent = reel.value("opponent", "");
    EXPECT_FALSE(opponent.empty());
    EXPECT_EQ(reel["shownName"], opponent);
    EXPECT_EQ(LabelText(atRest, Part("OpponentCard/Name")), opponent);
    EXPECT_EQ(One(atRest, "VelmorMultiplayer").value("opponent", ""), opponent);
    int foundSounds = 0;
    for (const auto& play : sound["recordedPlays"])
        if (play["kind"] == "play" && play["clip"] == "gameFound") ++foundSounds;
    EXPECT_EQ(foundSounds, 1);
    EXPECT_TRUE(seen.order.empty());
    // The panel's light face where the times and the cancel button were; the gold title.
    for (auto [x, y] : {std::pair{130, 1300}, std::pair{950, 1300}, std::pair{340, 1511}})
        EXPECT_GT(Sum(At(Shot(), x, y)), 600) << x << "," << y;

    for (auto& t : tokens) t();
    tokens.clear();
    seen = Seen();
    std::filesystem::remove_all(Data());
    Returning(botWait);
    const nlohmann::json loaded = Run(found + 60 * 6, kRoad);
    EXPECT_EQ(loaded["activeScene"], "Game");
    EXPECT_EQ(One(loaded, "SearchingPopUp")["state"], "closed");
    EXPECT_EQ(seen.order, (std::vector<std::string>{"opener closed", "scene Game"}));
    // "SEARCH_WAIT_TIME" (2.5 s) after the match was ready, then the exit.
    EXPECT_GE(seen.sceneFrame, found + 150);
    EXPECT_LE(seen.sceneFrame, found + 150 + 60);
}

// An announced game whose record cannot be read is released after "BOT_WAIT_TIME": the
// pop-up closes with the server toast and the player is out of the queue.
TEST_F(SearchingPopUpRun, AGameThatNeverBecomesReadyClosesWithTheServerToast) {
    Returning(2.0f);
    // The matching service's assignment of a game that has no record, once the search runs.
    Listen<GEvent_InitializeBackground>([this](GEvent_InitializeBackground&) {
        if (MenuController* m = MenuController::i()) m->StartCoroutine(AssignAt(kOpen + 30, kMissingGame));
    });
    const nlohmann::json dump = Run(kOpen + 30 + 60 * 4, kRoad);
    Keep("searching_popup_toast");
    EXPECT_EQ(seen.announced, (std::vector<std::string>{kMissingGame, ""}));
    const nlohmann::json p = One(dump, "SearchingPopUp");
    EXPECT_EQ(p["state"], "closed");
    EXPECT_EQ(p.value("toast", ""), "The server cannot be reached right now. Please try again in a moment.");
    EXPECT_FALSE(Active(dump, kPopUp));
    EXPECT_EQ(dump["activeScene"], "Menu");
    EXPECT_FALSE(seen.queuedAtEnd);
    EXPECT_FALSE(seen.queuedWhileClosed);
    EXPECT_EQ(seen.order, std::vector<std::string>{"opener closed"});
    EXPECT_FALSE(One(dump, "MenuController")["searching"].get<bool>());
    bool toastShown = false;
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            for (const auto& c : o["components"]) {
                std::string t = c.value("text", std::string());
                std::replace(t.begin(), t.end(), '\n', ' ');
                toastShown |= o.value("activeInHierarchy", false) && t.rfind("The server cannot be reached", 0) == 0;
            }
    EXPECT_TRUE(toastShown);
}

}  // namespace
