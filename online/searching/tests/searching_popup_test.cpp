/*
 * Plays the pop-up through opening, cancelling, a found match and the announcements that close it.
 * Events, key presses and direct calls drive it, and the tests read back its labels, its state
 * name and `calls`, a log that shows the order of leaving the queue, the opener's callback and the
 * scene change. Time comes from the fixture's own clock, which `Frames` moves together with the
 * engine, so no test waits in real time. A test calls `Open` first and lets the enter animation
 * pass where cancelling has to work.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/UISystem.h"
#include "framework/GEvents.h"
#include "framework/time/TimeSystem.h"
#include "framework/BackKey.h"
#include "online/searching/SearchingPopUp.h"
#include "online/searching/SearchingScrollingImages.h"
#include "ui/widgets/TButton.h"

namespace {

engine::SpritePtr Picture(const std::string& name) {
    auto s = std::make_shared<engine::Sprite>();
    s->name = name;
    return s;
}

VelmorUser User(const std::string& id, const std::string& name, int exp) {
    VelmorUser u(id, name);
    u.SetExp(exp);
    u.SetPhoto(Picture("photo-" + name));
    return u;
}

class SearchingPopUpTest : public ::testing::Test {
  protected:
    std::unique_ptr<engine::Engine> eng;
    int64_t utc = DateTime(2026, 12, 27, 21, 0, 0).Ticks();
    SearchingPopUp* popup = nullptr;
    std::vector<std::string> calls;
    int queueLeft = 0;
    // The fraction of 20.7 must not reach the estimate, which is tested against 20 to 24.
    float botWait = 20.7f, searchWait = 2.0f;
    std::optional<GameData> match;
    std::vector<std::pair<int, std::string>> screens;

    void SetUp() override {
        // Set before TimeSystem and the pop-up exist, so that both start from the fixture's time.
        DateTime::SetUtcClock([this] { return utc; });
        TimeSystem::ResetStaticState();
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        engine::GameObject::Create("Time")->AddComponent<TimeSystem>()->Initialize(
            {TimeSystemUpdatePeriodEnum::EverySecond, 5, ""});
        // The null photo hook selects the default download, which is not reached here because
        // `User` gives each user a photo.
        SearchingScrollingImages::SetHooks(
            {[] {
                 return std::vector<VelmorUser>{User("b1", "Ana", 300), User("b2", "Bo", 500),
                                                User("b3", "Cyd", 700)};
             },
             [] { return true; }, nullptr, [](const std::string& n) { return Picture(n); }});
        // The lambdas read the members when called, so a test can set `match` after the pop-up has
        // opened.
        SearchingPopUp::SetHooks({[this] {
                                      ++queueLeft;
                                      calls.push_back("leaveQueue");
                                  },
                                  [this] { return match; },
                                  [] { return std::optional<VelmorUser>(User("me", "Myself", 1234)); },
                                  [this] { return botWait; }, [this] { return searchWait; },
                                  [] { return 7; }, [this] { calls.push_back("changeToGame"); }});
        SearchingPopUp::ScreenAnalytics = [this](int games, const std::string& tag) {
            screens.emplace_back(games, tag);
        };
        SearchingPopUp::DoOnClose = nullptr;
        auto* root = engine::GameObject::Create("SearchingPopUp");
        auto* canvas = root->AddComponent<engine::Canvas>();
        canvas->sortingOrder = 500;
        popup = root->AddComponent<SearchingPopUp>();
    }
    void TearDown() override {
        // The engine goes first, so its objects are gone before the hooks and the clock are taken
        // away. The rest are statics, which would otherwise carry lambdas pointing into this
        // fixture over to the next test.
        eng.reset();
        SearchingPopUp::ResetHooks();
        SearchingPopUp::ScreenAnalytics = nullptr;
        SearchingPopUp::DoOnClose = nullptr;
        SearchingScrollingImages::ResetHooks();
        TimeSystem::ResetStaticState();
        DateTime::SetUtcClock({});
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the frame, so the frame already sees the new time. The
            // division may drop a remainder, so 60 frames can fall slightly short of a second.
            utc += TimeSpan::TicksPerSecond / 60;
            eng->RunFrame();
        }
    }
    void Open(std::function<void()> onClose = nullptr) {
        // Set at each opening, so a callback left from an earlier one does not run.
        SearchingPopUp::DoOnClose = std::move(onClose);
        popup->gameObject()->SetActive(true);
        popup->InitializePopUp();
    }
    bool Shown(engine::Component* c) const { return c->gameObject()->ActiveInHierarchy(); }
    bool TimesShown() const { return popup->elapsedTimeText->gameObject()->Parent()->ActiveSelf(); }
    static void Announce(const std::string& id, bool bot = false) {
        GEvent_OnMatchGameFound e;
        e.gameID = id;
        e.isAgainstBot = bot;
        e.FireEvent();
    }
    static void Ready(const std::string& id) {
        GEvent_OnMatchGameFoundSuccess e;
        e.gameID = id;
        e.FireEvent();
    }
    void MakeMatch() {
        GameData g;
        g.id = "game-1";
        // The first player has the id given by the `ownUser` hook; the other one, Rival, is the
        // card the reel is expected to rest on.
        g.players = {User("me", "Myself", 1234), User("rival", "Rival", 900)};
        match = g;
    }
};

TEST_F(SearchingPopUpTest, OpensAtZeroWithTheOwnCardAndAnEstimate) {
    Open();
    EXPECT_EQ(popup->elapsedTimeText->text(), "00:00");
    EXPECT_EQ(popup->p1Name->text(), "Myself");
    EXPECT_TRUE(Shown(popup->findingOpponentText));
    EXPECT_FALSE(Shown(popup->gameFoundText));
    EXPECT_TRUE(Shown(popup->closeBtn));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0], std::make_pair(7, std::string("Matchmaking")));
    Frames(3);
    EXPECT_EQ(popup->p1Points->text(), "1234");
    // With the three frames before, 3903 frames make about 65.05 seconds, enough to keep the small
    // loss in `Frames` from leaving the display at 01:04.
    Frames(65 * 60);
    EXPECT_EQ(popup->elapsedTimeText->text(), "01:05");
    // "BOT_WAIT_TIME" 20.7: its whole seconds plus 0 to 4.
    std::set<int> seen;
    // Each opening draws a new estimate. If the five values are equally likely, the chance that 60
    // draws miss one of them is below one in 100,000, so the count at the end is a steady check.
    for (int i = 0; i < 60; ++i) {
        popup->InitializePopUp();
        const int e = popup->EstimateSeconds();
        ASSERT_GE(e, 20);
        ASSERT_LE(e, 24);
        seen.insert(e);
        // Joining the text like this works because the values 20 to 24 all have two digits.
        EXPECT_EQ(popup->estimatedTimeText->text(), "00:" + std::to_string(e));
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(SearchingPopUpTest, CancelActsOnlyAfterTheEnterAnimation) {
    int closed = 0;
    Open([&] { ++closed; });
    popup->CancelSearch();  // the panel is still coming in
    Frames(5);
    EXPECT_EQ(queueLeft, 0);
    EXPECT_STREQ(popup->StateName(), "searching");
    Frames(60);
    // Without this the calls below could be ignored as too early and prove nothing.
    ASSERT_TRUE(popup->Interactable());
    // Cancelling has to close the pop-up by itself, without an announcement going out, so this
    // list must stay empty.
    std::vector<std::string> announced;
    auto token = GEvent_OnMatchGameFound::RegisterListener(
        [&](GEvent_OnMatchGameFound& e) { announced.push_back(e.gameID); });
    popup->CancelSearch();
    // The second call must do nothing: one departure from the queue and one close are expected.
    popup->CancelSearch();
    Frames(60);
    // Taken off before the test ends, as the listener writes to a local vector.
    GEvent_OnMatchGameFound::UnregisterListener(token);
    EXPECT_EQ(queueLeft, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(announced.empty());
    EXPECT_FALSE(popup->gameObject()->ActiveSelf());
    EXPECT_EQ(calls, std::vector<std::string>{"leaveQueue"});
}

// The back key runs the cancel path while cancelling is possible, and does
// nothing once a game was found: the player is never queued behind a closed
// pop-up, nor dropped from a found game.
TEST_F(SearchingPopUpTest, TheBackKeyCancelsOrDoesNothing) {
    Open();
    BackKey::OnPress.Invoke(true);  // during the enter animation
    Frames(60);
    EXPECT_STREQ(popup->StateName(), "searching");
    EXPECT_EQ(queueLeft, 0);
    BackKey::OnPress.Invoke(true);
    Frames(60);
    EXPECT_EQ(queueLeft, 1);
    EXPECT_STREQ(popup->StateName(), "closed");

    // The same pop-up opens again with `queueLeft` still at 1 from the first half, and the key
    // must leave it there.
    Open();
    Frames(60);
    MakeMatch();
    Announce("game-1");
    BackKey::OnPress.Invoke(true);
    Frames(10);
    EXPECT_EQ(queueLeft, 1);
    EXPECT_STREQ(popup->StateName(), "found");
}

TEST_F(SearchingPopUpTest, AFoundMatchRestsOnTheOpponentThenLoadsAfterTheOpenersClose) {
    Open([this] { calls.push_back("opener"); });
    Frames(90);
    MakeMatch();
    Announce("game-1");
    // No frame has run since the event, so the labels must have switched inside it.
    EXPECT_FALSE(Shown(popup->closeBtn));
    EXPECT_FALSE(Shown(popup->findingOpponentText));
    EXPECT_TRUE(Shown(popup->gameFoundText));
    EXPECT_FALSE(TimesShown());
    Ready("game-1");
    EXPECT_STREQ(popup->StateName(), "waitingToLoad");
    // At the reel's default speed of 5 the opponent needs about 2.5 units at most here, half a
    // second, so one second is enough to come to rest. It is also short of the 2 second wait, so
    // nothing may have loaded yet.
    Frames(60);
    SearchingScrollingImages* reel = popup->searchingScrollingImages;
    EXPECT_TRUE(reel->Resting());
    EXPECT_EQ(reel->p2Name->text(), "Rival");
    EXPECT_TRUE(calls.empty());
    // With the second above this makes 160 frames, about 2.67 seconds: 2 for the wait and 40
    // frames for the exit.
    Frames(60 + 40);  // "SEARCH_WAIT_TIME" 2 s, then the exit animation
    EXPECT_EQ(calls, (std::vector<std::string>{"opener", "changeToGame"}));
    EXPECT_FALSE(popup->gameObject()->ActiveSelf());
    // Cleared once it has run, so it cannot fire again for a later opening.
    EXPECT_EQ(SearchingPopUp::DoOnClose, nullptr);
}

// Against the computer the exchange makes the match ready inside the announcement, so the
// ready step comes before the announcement reaches the pop-up.
TEST_F(SearchingPopUpTest, AMatchReadyBeforeItsAnnouncementStillLoads) {
    Open([this] { calls.push_back("opener"); });
    Frames(60);
    MakeMatch();
    // Nothing has been announced yet, and the announcement that follows must not put the state
    // back to found.
    Ready("game-1");
    Announce("game-1", true);
    EXPECT_STREQ(popup->StateName(), "waitingToLoad");
    EXPECT_FALSE(Shown(popup->closeBtn));
    Frames(60 * 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"opener", "changeToGame"}));
}

TEST_F(SearchingPopUpTest, EmptyAnnouncementsClose) {
    struct Case {
        bool announcedFirst;
        bool toast;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.announcedFirst);
        // Both cases share one fixture, so the log is emptied between them.
        calls.clear();
        Open([this] { calls.push_back("opener"); });
        Frames(60);
        if (c.announcedFirst) {
            MakeMatch();
            Announce("game-1");
            Frames(30);
            EXPECT_STREQ(popup->StateName(), "found");
        }
        Announce("");  // dropped search, or the exchange's release of an unusable game
        Frames(60);
        EXPECT_STREQ(popup->StateName(), "closed");
        EXPECT_EQ(calls, std::vector<std::string>{"opener"});
        // The toast is read from the dump, where the key is expected only in the case that shows
        // one.
        nlohmann::json dump;
        popup->DumpState(dump);
        EXPECT_EQ(dump.contains("toast"), c.toast) << dump.dump();
        Ready("game-1");  // nothing listens any more
        // Over 3 seconds, longer than the 2 second wait and the exit, so a load started by mistake
        // would show up in `calls`.
        Frames(200);
        EXPECT_EQ(calls, std::vector<std::string>{"opener"});
    }
}

TEST_F(SearchingPopUpTest, AReadyEventWithoutAGameCloses) {
    Open();
    Frames(60);
    MakeMatch();
    Announce("x", false);
    Ready("");
    Frames(60);
    EXPECT_STREQ(popup->StateName(), "closed");
    // The log also records leaving the queue, so an empty one means neither a scene change nor a
    // cancel took place.
    EXPECT_TRUE(calls.empty());
}

}  // namespace
