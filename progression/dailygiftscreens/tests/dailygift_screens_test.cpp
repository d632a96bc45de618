// The daily gift's pop-up and home button on a headless engine with the pop-up manager, the
// shipped image dictionary and a scripted clock: the cards' states, order and heights, giving by
// a tap and by the 10 s auto-pick (also after a close), the pop-up's end once the chest closes,
// the booster durations and the button's two looks with its countdown.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "engine/gfx/tests/ui_fixture.h"
#include "framework/images/ImageDictionary.h"
#include "framework/time/TimeSystem.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/chest/ChestEvents.h"
#include "progression/dailygift/DailyGiftManager.h"
#include "progression/dailygiftscreens/DailyGiftScreens.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/popups/PopUps.h"

namespace {

// Both the singular and the plural rows are needed: the duration test expects "1:30 hour" beside
// "2:05 hours", and the Spanish column turns the same 90 minutes into "1:30 hora".
constexpr const char* kTexts =
    "KEY,EN,ES\n<MINUTE>,minute,minuto\n<MINUTES>,minutes,minutos\n<HOUR>,hour,hora\n<HOURS>,hours,horas\n"
    "<DAILYGIFT>,Daily gift,Regalo diario\n<DAILYGIFT_READY>,Open!,¡Ábrelo!\n<DAILYGIFT_NEXT>,Next gift,Siguiente\n";

// The fixture puts lambdas that capture `this` into process-wide services, so TearDown has to take
// out again what SetUp installs, or a later test would call into a destroyed fixture.
class DailyGiftScreens : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        InstallTable(kTexts, Language::English, false);
        // Game time is this plain tick count, read anew through the lambda. Running frames does
        // not move it, so the auto-pick's seconds pass in frames while the date stays at noon
        // until a test assigns `clock`.
        clock = DateTime(2026, 3, 10, 12, 0, 0).Ticks();
        DateTime::SetUtcClock([this] { return clock; });
        TimeSystem::ResetStaticState();
        std::ifstream file(std::string(GAME_RESOURCES_DIR) + "/ImageDictionary/ImageDictionary.json");
        ASSERT_TRUE(file) << "the shipped image dictionary";
        ImageDictionary::SetSingletonInstanceTo(ImageDictionary::FromJson(nlohmann::json::parse(file)));
        ProfileServices::Reset();
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        DailyGiftManager_Template::ResetStaticState();
        DailyGiftServices::Reset();
        // With `hold` set, the request is queued and not answered, which keeps a check pending.
        // Otherwise the answer comes inside the call itself, so a gift check is complete when it
        // returns.
        DailyGiftServices::Get().OnlineTime = [this](DailyGiftServices::OnlineAnswer a) {
            if (hold) {
                held.push_back(std::move(a));
                return;
            }
            const DateTime now = DateTime::Now();
            a(DateTime_Online(now, now, now), TimeType::Offline);
        };
        // No real chest opens here: the stub only notes the first reward's amount, with -1 for an
        // empty list so that such a call still counts. The tests therefore fire
        // GEvent_ChestPopUp_Closed themselves.
        DailyGiftServices::Get().ShowChest = [this](std::vector<RewardData>& r, const std::string&, const std::string&) {
            chests.push_back(r.empty() ? -1 : r.front().Amount);
        };
        host = engine::GameObject::Create("Host");
        manager = host->AddComponent<DailyGiftManager>();
        DailyGiftSettings s;
        manager->Initialize(s);

        PopUp_Template::ResetStaticState();
        RegisterPopUpTemplates();
        RegisterDailyGiftPopUp();
        // Initialization ends through a callback, so frames run until both it and the manager's
        // own flag report the end. The assert after it confirms that the gift's alias was
        // registered.
        bool ready = false;
        PopUp_Template::Initialize([&] { ready = true; });
        RunUntil([&] { return ready && PopUp_Template::initializated; });
        ASSERT_TRUE(PopUp_Template::HasAdvancedPopUp(DailyGiftPanelUI::ALIAS));
        DailyGiftPanelUI::OnClosePopUp = nullptr;
    }
    void TearDown() override {
        DailyGiftPanelUI::OnClosePopUp = nullptr;
        // The host is still null when an assert in SetUp returned before creating it, and TearDown
        // runs even then.
        if (host) engine::DestroyImmediate(host);
        PopUp_Template::ResetStaticState();
        DailyGiftManager_Template::ResetStaticState();
        DailyGiftServices::Reset();
        ProfileServices::Reset();
        ImageDictionary::SetSingletonInstanceTo(nullptr);
        TimeSystem::ResetStaticState();
        DateTime::SetUtcClock(nullptr);
        Localization::ResetStaticState();
        UiTest::TearDown();
    }
    // Finds the panel among the pool's children whether it is active or not, and gives null when
    // there is none.
    DailyGiftPanelUI* Panel() {
        for (engine::GameObject* c : PopUp_Template::PoolGameObject->Children())
            if (auto* p = c->GetComponent<DailyGiftPanelUI>()) return p;
        return nullptr;
    }
    DailyGiftPanelUI* Open() {
        EXPECT_TRUE(PopUp_Template::ShowAdvancedPopUp(DailyGiftPanelUI::ALIAS));
        DailyGiftPanelUI* p = Panel();
        Frames(1);
        return p;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }
    // Converts to frames at 60 per second, rounded to the nearest: 1.5 s is 90 frames and 0.2 s is
    // 12.
    void Seconds(float s) { Frames(static_cast<int>(s * 60 + 0.5f)); }
    // The active cards from the top of the column down.
    static std::vector<DailyGiftSlate*> Cards(DailyGiftPanelUI* p) {
        std::vector<DailyGiftSlate*> cards;
        for (engine::GameObject* c : p->CloneTo.Get()->Children())
            if (auto* s = c->GetComponent<DailyGiftSlate>(); s && c->ActiveSelf()) cards.push_back(s);
        return cards;
    }
    // Null means that no day can be opened now, which the first test expects once the gift has
    // been given.
    DailyGiftSlate* ToOpen(DailyGiftPanelUI* p) {
        for (DailyGiftSlate* s : Cards(p))
            if (s->myState == DailyGiftStateEnum::ToOpen) return s;
        return nullptr;
    }

    Profile profile;
    engine::GameObject* host = nullptr;
    DailyGiftManager* manager = nullptr;
    int64_t clock = 0;
    bool hold = false;
    std::deque<DailyGiftServices::OnlineAnswer> held;
    std::vector<int> chests;
};

TEST_F(DailyGiftScreens, CardsStandLastDayFirstWithTheirStatesAndHeights) {
    profile.NextGiftIndex(2);
    // The first check returns false although the gift is due; what counts for the cards is the
    // remembered answer, asserted next.
    ASSERT_EQ(manager->Instant_Gift_Rdy(), false);  // the first check: a new record, due
    ASSERT_EQ(manager->RememberedAnswer(), std::optional<bool>(true));
    DailyGiftPanelUI* p = Open();
    std::vector<int> order, heights;
    std::vector<std::string> states, tiles;
    for (DailyGiftSlate* s : Cards(p)) {
        order.push_back(s->myIndex);
        states.push_back(ToString(s->myState));
        heights.push_back(static_cast<int>(s->myRT.Get()->sizeDelta.y));
        nlohmann::json d;
        s->DumpState(d);
        tiles.push_back(d["tiles"].empty() ? "" : d["tiles"][0].get<std::string>());
    }
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(states, (std::vector<std::string>{"Locked", "Locked", "ToOpen", "Opened", "Opened"}));
    EXPECT_EQ(heights, (std::vector<int>{340, 340, 630, 340, 340}));
    EXPECT_EQ(tiles, (std::vector<std::string>{"+1000", "+500", "+300", "+150", "+50"}));
    EXPECT_EQ(p->centerOn.Get(), ToOpen(p)->myRT.Get());
    Seconds(1.5f);
    ASSERT_TRUE(p->clickable);
    // Closed untouched: the 10 s still give the day's gift; once the chest has closed the next
    // day is not due and waits, locked, at the short height.
    p->ClosePopUp();
    // 1.5 s have already run since the opening, so this passes the 10 s mark well after the close.
    // The 300 is the amount on the card of index 2, the day that was due.
    Seconds(11);
    EXPECT_EQ(chests, std::vector<int>{300});
    GEvent_ChestPopUp_Closed e;
    e.FireEvent();
    Seconds(1);
    ASSERT_FALSE(p->gameObject()->ActiveSelf());
    // The check runs again so that the reopened cards rest on an answer newer than the gift. Index
    // 3, second in the column 4, 3, 2, 1, 0, is then the next day but stays at 340 instead of 630.
    manager->IsGiftReady(nullptr);
    p = Open();
    const std::vector<DailyGiftSlate*> cards = Cards(p);
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[1]->myIndex, 3);
    EXPECT_EQ(ToString(cards[1]->myState), std::string("LockedIsNext"));
    EXPECT_EQ(cards[1]->myRT.Get()->sizeDelta.y, 340);
    EXPECT_EQ(ToOpen(p), nullptr);
}

TEST_F(DailyGiftScreens, WithNoAnswerRememberedTheNextDayShowsLockedForThisOpening) {
    profile.DailyGiftOnlineTime(true);  // the check waits for the online clock
    hold = true;
    DailyGiftPanelUI* p = Open();
    ASSERT_FALSE(manager->RememberedAnswer());
    // The column runs from the last day down, so the back card is index 0, the next gift of a
    // fresh profile.
    EXPECT_EQ(ToString(Cards(p).back()->myState), std::string("LockedIsNext"));
    EXPECT_FALSE(held.empty()) << "the card's look started a check";
}

TEST_F(DailyGiftScreens, ATapGivesTheGiftThroughTheChestAndThePanelEndsWhenTheChestCloses) {
    manager->Instant_Gift_Rdy();
    DailyGiftPanelUI* p = Open();
    int closed = 0;
    DailyGiftPanelUI::OnClosePopUp = [&] { ++closed; };
    DailyGiftSlate* day = ToOpen(p);
    ASSERT_NE(day, nullptr);
    day->Clicked();
    EXPECT_TRUE(chests.empty()) << "not clickable before the opening has played";
    Seconds(1.5f);
    ASSERT_TRUE(p->clickable);
    // The same tap now works. The gift is booked at the tap, before the chest closes: day 0 pays
    // 50 and the next index goes from 0 to 1.
    ToOpen(p)->Clicked();
    EXPECT_EQ(chests, std::vector<int>{50});
    EXPECT_EQ(profile.NextGiftIndex(), 1);
    EXPECT_FALSE(p->AutoPicking()) << "a tap stops the auto-pick";
    Seconds(2);
    EXPECT_TRUE(p->gameObject()->ActiveSelf()) << "the panel waits for the chest";
    EXPECT_EQ(p->myCG.Get()->alpha, 0);
    GEvent_ChestPopUp_Closed e;
    e.FireEvent();
    Seconds(0.6f);
    EXPECT_FALSE(p->gameObject()->ActiveSelf());
    EXPECT_EQ(closed, 1);
    // Still one chest: the panel's end gives no second gift.
    EXPECT_EQ(chests.size(), 1u);
}

// Each case stops just before and just after the limit. Left open, 1.5 + 7.5 is 9 s and 1.2 more
// make 10.2; closed first, the extra 0.2 s makes it 9.2 and then 10.4.
TEST_F(DailyGiftScreens, TenSecondsWithoutATapPickTheGiftEvenAfterAClose) {
    const struct {
        const char* what;
        bool closeFirst;
        bool due;
        int chestsAfter;
    } cases[] = {
        {"left open, due", false, true, 1},
        {"closed at once, due", true, true, 1},
        {"closed at once, not due", true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chests.clear();
        // Assigning a new value keeps the address that CurrentProfile hands out, so each case
        // starts with a fresh record and no new wiring.
        profile = Profile();
        // A gift stamped as given at the present moment makes the next one not due.
        if (!c.due) profile.LastGivenGiftTime(TimeState(DateTime::Now(), DateTime::Now(), DateTime::Now()));
        manager->IsGiftReady(nullptr);
        DailyGiftPanelUI* p = Open();
        Seconds(1.5f);
        ASSERT_TRUE(p->clickable);
        if (c.closeFirst) {
            p->ClosePopUp();
            Seconds(0.2f);
            EXPECT_EQ(p->myCG.Get()->alpha, 0);
            EXPECT_FALSE(p->myCG.Get()->blocksRaycasts) << "the invisible panel lets the home screen's taps through";
        }
        Seconds(7.5f);
        EXPECT_TRUE(chests.empty()) << "before the 10 s";
        EXPECT_TRUE(p->gameObject()->ActiveSelf());
        Seconds(1.2f);
        EXPECT_EQ(static_cast<int>(chests.size()), c.chestsAfter);
        // Without a due gift no chest opens, so no closing event comes and the panel has to end by
        // itself after the 10 s.
        if (c.chestsAfter) {
            GEvent_ChestPopUp_Closed e;
            e.FireEvent();
        }
        Seconds(0.6f);
        EXPECT_FALSE(p->gameObject()->ActiveSelf());
    }
}

// The cases mark the edges of the format: 119 minutes read as a full "2 hours", 125 keep a
// two-digit minute part, and 90 take the singular word because the whole hours are 1.
TEST_F(DailyGiftScreens, ABoosterRewardReadsAsADuration) {
    const struct {
        int minutes;
        Language lang;
        const char* text;
    } cases[] = {
        {90, Language::English, "1:30 hour"}, {119, Language::English, "2 hours"}, {1, Language::English, "1 minute"},
        {45, Language::English, "45 minutes"}, {125, Language::English, "2:05 hours"}, {90, Language::Spanish, "1:30 hora"},
    };
    for (const auto& c : cases) {
        Localization::ChangeLanguage(c.lang);
        EXPECT_EQ(DailyReward_Slate::BoosterDuration(c.minutes), c.text) << c.minutes;
    }
}

TEST_F(DailyGiftScreens, TheHomeButtonShowsTheReadyLookOrTheCountdown) {
    // The day part appears only when there is a whole day, while hours, minutes and seconds are
    // always padded to two digits.
    EXPECT_EQ(DailyGiftUI::Countdown(TimeSpan::FromDays(1) + TimeSpan(2, 3, 4)), "1d 02:03:04");
    EXPECT_EQ(DailyGiftUI::Countdown(TimeSpan(0, 5, 6)), "00:05:06");

    DailyGiftUI* ui = daily_gift_button::Attach(root);
    ASSERT_NE(ui, nullptr);
    Frames(1);
    nlohmann::json d;
    ui->DumpState(d);
    EXPECT_EQ(d["ready"], true);
    EXPECT_EQ(d["readyText"], "Open!");
    EXPECT_EQ(d["timer"], "");

    ASSERT_TRUE(manager->GivePlayerDailyGift(true));
    // From 23:54:54 to midnight are 5 minutes and 6 seconds, the countdown expected below.
    clock = DateTime(2026, 3, 10, 23, 54, 54).Ticks();
    // The tick is called by hand because moving the clock runs no frame, so the button would keep
    // its old look.
    ui->OnTick();
    ui->DumpState(d);
    EXPECT_EQ(d["ready"], false);
    EXPECT_EQ(d["timer"], "00:05:06");
    EXPECT_EQ(d["readyText"], "");

    // A tap opens the pop-up.
    ui->GetGift();
    EXPECT_TRUE(PopUp_Template::IsAdvancedPopUpActive(DailyGiftPanelUI::ALIAS));
}

}  // namespace
