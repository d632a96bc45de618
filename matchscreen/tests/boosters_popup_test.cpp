/*
 * Drives the booster selection pop-up with a prepared player and price table, and checks its
 * cards, purchases, countdown, selection, tutorial and look. The service hooks are replaced by
 * recorders: market openings are counted, the other calls go into a log in the order they came.
 * SetUp builds the pop-up, and each test calls InitializePopUp itself, usually after changing the
 * player's state. Frames are run where an animation has to finish before its result can be read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/GEvents.h"
#include "matchscreen/tests/BoostersPopUpFixture.h"
#include "player/boosters/BoosterBase.h"
#include "ui/widgets/TButton.h"

namespace {

class BoosterCards : public BoostersPopUpFixture {
  protected:
    void SetUp() override {
        StartEngine();
        BoosterSelectionServices::openMarket = [this] { ++marketOpened; };
        BoosterSelectionServices::runOutOffer = [this](const std::string& o) { log.push_back("runout " + o); };
        BoosterSelectionServices::offerCommands = [this](const std::string& o) { log.push_back("offers " + o); };
        // Calls the continuation at once, as if the player had tapped through the dialogue. The
        // tutorial's next step, the hint, is therefore logged within the same InitializePopUp
        // call.
        BoosterSelectionServices::coachDialog = [this](std::vector<std::string> t, float, std::function<void()> next) {
            log.push_back("coach " + std::to_string(t.size()));
            next();
        };
        BoosterSelectionServices::showHint = [this](engine::Vector3) { log.push_back("hint"); };
        BoosterSelectionServices::hideHint = [this] { log.push_back("hint-hidden"); };
        BoosterSelectionServices::addPlayerToQueue = [this] { log.push_back("queue"); };
        BoosterSelectionServices::changeToGame = [this] { log.push_back("game"); };
        UseRemoteSettings(BoosterPrices(3), TutorialLevels(2, 3));
        // The first list holds the unlocked boosters; Ovni and Agujero Negro are left out and so
        // are locked. Aspirador and King Dog are unlocked with 0 units, one normal and one gold,
        // and the money is exactly King Dog's price.
        UsePlayer({"Lata de Comida", "Aspirador", "King Dog", "Frisbee"}, 5,
                  {{"Money", 200},
                   {"Games", 0},
                   {"Tutorial", 9},
                   {"Lata de Comida", 2},
                   {"Aspirador", 0},
                   {"King Dog", 0},
                   {"Frisbee", 1},
                   {"Ovni", 0},
                   {"Agujero Negro", 0}});
        BuildPopUp(false);
    }
    // Looks through both lists but skips inactive cards, because the gold list holds spares. Gives
    // null when no active card shows the booster. Look a card up again after a purchase, since
    // that rebuilds the cards.
    BoosterUI* Card(const std::string& name) {
        for (auto* list : {&popup->normalBoosters, &popup->goldBoosters})
            for (BoosterUI* c : *list)
                if (c->gameObject()->ActiveSelf() && c->myBooster && c->myBooster->Name() == name) return c;
        return nullptr;
    }
    // A null counts as off. Only the object's own flag is read, not its ancestors', so tests ask
    // for Parent(...) when it is the panel around a text that is switched.
    static bool On(engine::Component* c) { return c && c->gameObject()->ActiveSelf(); }
    static bool On(engine::GameObject* g) { return g && g->ActiveSelf(); }
    static engine::GameObject* Parent(engine::Component* c) { return c->gameObject()->Parent(); }

    int marketOpened = 0;
    std::vector<std::string> log;
};

TEST_F(BoosterCards, EveryBoosterGetsACardOfItsKindAndTheSelectionIsMarked) {
    profile.User->SetBoosterID("Frisbee");
    popup->InitializePopUp();
    EXPECT_EQ(popup->normalBoosters.size(), 2u);
    EXPECT_EQ(popup->goldBoosters.size(), 6u);
    int active = 0;
    for (BoosterUI* c : popup->goldBoosters) active += c->gameObject()->ActiveSelf();
    // Four gold boosters, King Dog, Frisbee, Ovni and Agujero Negro, fill four of the six gold
    // cards; the other two stay inactive.
    EXPECT_EQ(active, 4);
    BoosterUI* frisbee = Card("Frisbee");
    ASSERT_TRUE(frisbee);
    EXPECT_TRUE(On(frisbee->playBtn));
    EXPECT_FALSE(On(Card("Lata de Comida")->playBtn));
    // The pop-up takes no input right after opening; 30 frames, half a second at 60 a second, are
    // enough for it to open up.
    EXPECT_FALSE(popup->Interactable());
    Frames(30);
    EXPECT_TRUE(popup->Interactable());
    EXPECT_FLOAT_EQ(frisbee->IconScale(), 1.2f);
    EXPECT_EQ(log, (std::vector<std::string>{"offers BOOSTERS"}));
}

TEST_F(BoosterCards, LockedNormalAtZeroAndGoldAtZeroLookAsTheyShould) {
    popup->InitializePopUp();
    BoosterUI* ovni = Card("Ovni");  // locked gold
    EXPECT_TRUE(On(ovni->lockedGO));
    EXPECT_FLOAT_EQ(ovni->iconMat->_saturacion, 0);
    EXPECT_FLOAT_EQ(ovni->buyButtonMat->_saturacion, 0);
    EXPECT_FALSE(ovni->buyBoosterBtn->Interactable());
    EXPECT_FALSE(ovni->iconBtn->Interactable());
    // Calling the method directly goes round the disabled button, so this shows that BuyBooster
    // itself refuses a locked booster.
    ovni->BuyBooster();
    EXPECT_EQ(manager->GetCurrency("Ovni"), 0);
    EXPECT_EQ(manager->GetCurrency("Money"), 200);

    BoosterUI* vacuum = Card("Aspirador");  // unlocked normal at 0: countdown, no buy
    EXPECT_TRUE(On(Parent(vacuum->timeText)));
    EXPECT_FALSE(On(vacuum->buyBoosterBtn));
    EXPECT_FALSE(vacuum->iconBtn->Interactable());
    EXPECT_FALSE(On(Parent(vacuum->boosterAmountText)));

    BoosterUI* dog = Card("King Dog");  // unlocked gold at 0: price, no countdown
    EXPECT_TRUE(On(dog->buyBoosterBtn));
    EXPECT_EQ(dog->buyBoosterValueText->text(), "200");
    EXPECT_FALSE(On(Parent(dog->timeText)));
    EXPECT_FALSE(On(dog->lockedGO));

    BoosterUI* can = Card("Lata de Comida");
    EXPECT_TRUE(On(Parent(can->boosterAmountText)));
    EXPECT_EQ(can->boosterAmountText->text(), "2");
}

TEST_F(BoosterCards, TheExactPriceBuysAndLeavesNothingOneCoinLessOpensTheStore) {
    popup->InitializePopUp();
    // One coin below the price of 200: the store opens, and neither the money nor the units
    // change.
    manager->SetCurrency("Money", 199);
    Card("King Dog")->BuyBooster();
    EXPECT_EQ(marketOpened, 1);
    EXPECT_EQ(manager->GetCurrency("King Dog"), 0);
    EXPECT_EQ(manager->GetCurrency("Money"), 199);
    manager->SetCurrency("Money", 200);
    Card("King Dog")->BuyBooster();
    // The whole 200 is spent and King Dog goes from 0 to 3 units, so having exactly the price is
    // enough.
    EXPECT_EQ(manager->GetCurrency("Money"), 0);
    EXPECT_EQ(manager->GetCurrency("King Dog"), 3);
    // The pop-up rebuilt its cards: the dog now shows its units and no buy button.
    BoosterUI* dog = Card("King Dog");
    ASSERT_TRUE(dog);
    EXPECT_FALSE(On(dog->buyBoosterBtn));
    EXPECT_EQ(dog->boosterAmountText->text(), "3");
    EXPECT_TRUE(dog->iconBtn->Interactable());
}

TEST_F(BoosterCards, AGoldBoosterWithoutAPriceHidesItsBuyButton) {
    auto& ads = *RemoteConfigManager_Template::Profile_RCSettings->RC_InternalAdsSettings;
    // Keys and values are parallel lists. Only Frisbee keeps a price, which leaves King Dog
    // unlocked, at 0 units and without one. Buying it must then neither take money nor open the
    // store.
    ads.BOOSTERS_PRICE._keys = {"Frisbee"};
    ads.BOOSTERS_PRICE._values = {150};
    popup->InitializePopUp();
    EXPECT_FALSE(On(Card("King Dog")->buyBoosterBtn));
    Card("King Dog")->BuyBooster();
    EXPECT_EQ(manager->GetCurrency("Money"), 200);
    EXPECT_EQ(marketOpened, 0);
}

TEST_F(BoosterCards, TheCountdownGivesTheUnitBackWhenItPassesZero) {
    const DateTime due = now.GMT + TimeSpan::FromSeconds(65);
    // The same moment is passed for all three times of the entry. At 65 s the text has to contain
    // 01, for the one full minute in 1 min 5 s.
    profile.BoosterTimeUnlockDictionary().Set("Aspirador", DateTime_Online(due, due, due));
    popup->InitializePopUp();
    BoosterUI* vacuum = Card("Aspirador");
    ASSERT_TRUE(vacuum->TimerSubscribed());
    EXPECT_NE(vacuum->timeText->text().find("01"), std::string::npos) << vacuum->timeText->text();
    DateTime_Online later = now;
    later.GMT = now.GMT + TimeSpan::FromSeconds(66);
    // The tick is fired by hand at 66 s, one second past the due time, so the test does not wait.
    // The card must drop its subscription, add one unit and remove the entry from the dictionary.
    TimeSystem::OnTimerOnlineUpdate.Invoke(later);
    EXPECT_FALSE(vacuum->TimerSubscribed());
    EXPECT_EQ(manager->GetCurrency("Aspirador"), 1);
    EXPECT_FALSE(On(Parent(vacuum->timeText)));
    EXPECT_TRUE(vacuum->iconBtn->Interactable());
    EXPECT_FALSE(profile.BoosterTimeUnlockDictionary().ContainsKey("Aspirador"));
}

TEST_F(BoosterCards, SelectingASecondCardMovesBothOverAFifthOfASecond) {
    profile.User->SetBoosterID("Lata de Comida");
    popup->InitializePopUp();
    // Lets the first selection finish growing to 1.2, so that the change below starts from settled
    // sizes.
    Frames(30);
    BoosterUI* can = Card("Lata de Comida");
    BoosterUI* frisbee = Card("Frisbee");
    ASSERT_FLOAT_EQ(can->IconScale(), 1.2f);
    frisbee->SelectBooster();
    EXPECT_EQ(profile.User->BoosterID(), "Frisbee");
    EXPECT_TRUE(On(frisbee->playBtn));
    EXPECT_FALSE(On(can->playBtn));
    Frames(6);  // 0.1 s: half way
    // The sizes swap between 1.0 and 1.2 over 0.2 s, or 12 frames. After 6 frames both should be
    // near 1.1; at an even pace one frame moves them by about 0.017, which the tolerance covers.
    EXPECT_NEAR(can->IconScale(), 1.1f, 0.02f);
    EXPECT_NEAR(frisbee->IconScale(), 1.1f, 0.02f);
    Frames(8);
    // 14 frames in all is past the 12 of the change, so both sizes must have reached their end
    // values exactly.
    EXPECT_FLOAT_EQ(can->IconScale(), 1.f);
    EXPECT_FLOAT_EQ(frisbee->IconScale(), 1.2f);
}

TEST_F(BoosterCards, AnEmptySelectionTakesTheFirstBoosterWithUnitsOrStaysEmpty) {
    profile.User->SetBoosterID("");
    popup->InitializePopUp();
    // Lata de Comida has 2 units and is taken first, although Frisbee also has one.
    EXPECT_EQ(profile.User->BoosterID(), "Lata de Comida");
    popup->ClosePopUp();
    Frames(30);
    for (const char* k : {"Lata de Comida", "Frisbee"}) manager->SetCurrency(k, 0);
    profile.User->SetBoosterID("");
    log.clear();
    // Closing leaves the pop-up's object inactive, so it is switched on again before the second
    // opening. With both counts at 0 no booster has units, and the run-out offer must come before
    // the usual offers.
    popup->gameObject()->SetActive(true);
    popup->InitializePopUp();
    EXPECT_EQ(profile.User->BoosterID(), "");
    for (auto* list : {&popup->normalBoosters, &popup->goldBoosters})
        for (BoosterUI* c : *list) EXPECT_FALSE(On(c->playBtn));
    EXPECT_EQ(log, (std::vector<std::string>{"runout BOOSTERS", "offers BOOSTERS"}));
}

TEST_F(BoosterCards, PlayAnnouncesTheSearchAndClosesThePopUp) {
    int searches = 0;
    // The listener refers to a local counter, so it has to be unregistered before the test
    // returns.
    auto token = GEvent_OnSearchGameInitialized::RegisterListener([&](auto&) { ++searches; });
    popup->InitializePopUp();
    Frames(30);
    Card("Lata de Comida")->Play();
    EXPECT_EQ(searches, 1);
    Frames(30);
    EXPECT_FALSE(popup->gameObject()->ActiveSelf());
    GEvent_OnSearchGameInitialized::UnregisterListener(token);
}

TEST_F(BoosterCards, TheTutorialRunsOnlyBelowRankTwoAndQueuesItsOwnMatch) {
    // The tutorial value is the same for both openings and only the rank changes: rank 2 gives no
    // tutorial, rank 1 does. The second opening logs the coach and the hint in place of the
    // offers.
    manager->SetCurrency("Tutorial", 2);
    profile.CurrentRank(2);
    popup->InitializePopUp();
    EXPECT_FALSE(popup->tutorialEnabled);
    EXPECT_EQ(log, (std::vector<std::string>{"offers BOOSTERS"}));
    popup->ClosePopUp();
    Frames(30);
    log.clear();
    profile.CurrentRank(1);
    popup->gameObject()->SetActive(true);
    popup->InitializePopUp();
    EXPECT_TRUE(popup->tutorialEnabled);
    EXPECT_EQ(log, (std::vector<std::string>{"coach 3", "hint"}));
    Frames(30);
    Card("Lata de Comida")->Play();
    EXPECT_EQ(manager->GetCurrency("Tutorial"), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"coach 3", "hint", "hint-hidden", "queue"}));
    // Unlike ordinary play, tutorial play keeps the pop-up open after queuing. It goes to the game
    // and closes only once the match-found event, fired by hand below, arrives.
    EXPECT_TRUE(popup->gameObject()->ActiveSelf());
    {
        GEvent_OnMatchGameFoundSuccess e;
        e.FireEvent();
    }
    EXPECT_EQ(log.back(), "game");
    Frames(30);
    EXPECT_FALSE(popup->gameObject()->ActiveSelf());
}

TEST_F(BoosterCards, InfoTogglesTheDescription) {
    popup->InitializePopUp();
    BoosterUI* can = Card("Lata de Comida");
    can->ShowInfoBooster();
    EXPECT_TRUE(On(Parent(can->infoPanelText)));
    // Compared with the translated key, not a fixed sentence, so the test does not depend on the
    // wording.
    EXPECT_EQ(can->infoPanelText->text(), MatchServices::Translate("<DES_FOOD_CAN>"));
    can->ShowInfoBooster();
    EXPECT_FALSE(On(Parent(can->infoPanelText)));
}

}  // namespace

#include "matchscreen/tests/Snapshot.h"

namespace {

// Checks the drawn cards by comparing colour channels instead of exact colours, so small changes
// of shade do not fail it. The picture is also saved for viewing.
TEST_F(BoosterCards, TheCardsOnScreen) {
    profile.User->SetBoosterID("Frisbee");
    popup->InitializePopUp();
    Frames(40);
    Snapshot shot;
    shot.Render();
    shot.Save("booster_cards.png");
    // Outside the window the screen is dimmed.
    const auto dim = shot.At(12, 12);
    // Snapshot counts y upwards, so (12, 12) is near the bottom left corner. A sum below 150 means
    // an average under 50 of 255 per channel.
    EXPECT_LT(dim[0] + dim[1] + dim[2], 150);
    // A locked gold card: grey buy button; an unlocked one at 0 units: the gold button.
    const auto lockedBuy = shot.At(Card("Ovni")->buyBoosterBtn->gameObject(), 112, 0);
    // Grey has nearly equal red and blue, while the gold button below must have at least 60 more
    // red than blue.
    EXPECT_LT(std::abs(lockedBuy[0] - lockedBuy[2]), 20);
    const auto gold = shot.At(Card("King Dog")->buyBoosterBtn->gameObject(), 112, 0);
    EXPECT_GT(gold[0], gold[2] + 60);
    // The selected card shows its green play button.
    const auto play = shot.At(Card("Frisbee")->playBtn->gameObject(), 90, 0);
    EXPECT_GT(play[1], play[0] + 30);
    EXPECT_GT(play[1], play[2] + 30);
}

}  // namespace

namespace {

// In landscape the scaled pop-up keeps every card and button on the screen.
TEST_F(BoosterCards, TheCardsFitALandscapeScreen) {
    // The screen is turned after SetUp has built the pop-up but before InitializePopUp fills it.
    // With Expand the smaller ratio decides: 1920/1080 is about 1.78 and 1080/1920 is 0.5625, so
    // the content is scaled by 0.5625.
    engine::Screen::Configure(1920, 1080, 0);
    engine::UIScreen::Set(1920, 1080, 0);
    auto* scaler = popup->gameObject()->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::CanvasScaler::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    scaler->screenMatchMode = engine::CanvasScaler::Expand;
    popup->InitializePopUp();
    Frames(40);
    // Works out the lower left and upper right corners from the pivot: a width of 200 with pivot
    // 0.5 runs from -100 to 100. Two corners are enough for a rect that is not rotated, and half a
    // pixel is allowed for rounding.
    auto inside = [](engine::GameObject* go) {
        auto* rt = engine::RectTransform::Of(go);
        const auto a = rt->TransformPoint({-rt->GetWidth() * rt->pivot.x, -rt->GetHeight() * rt->pivot.y, 0});
        const auto b = rt->TransformPoint({rt->GetWidth() * (1 - rt->pivot.x), rt->GetHeight() * (1 - rt->pivot.y), 0});
        return a.x >= -0.5f && a.y >= -0.5f && b.x <= 1920.5f && b.y <= 1080.5f;
    };
    EXPECT_TRUE(inside(popup->gameObject()->Find("MainPanel/Window")));
    EXPECT_TRUE(inside(popup->marketBtn->gameObject()));
    EXPECT_TRUE(inside(popup->closeBtn->gameObject()));
    for (auto* list : {&popup->normalBoosters, &popup->goldBoosters})
        for (BoosterUI* c : *list) {
            // Spare cards are inactive and are not drawn, so their position does not matter.
            if (c->gameObject()->ActiveSelf()) {
                EXPECT_TRUE(inside(c->gameObject())) << c->myBooster->Name();
            }
        }
}

}  // namespace
