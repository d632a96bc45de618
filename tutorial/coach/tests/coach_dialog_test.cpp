#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "matchscreen/tests/BoostersPopUpFixture.h"
#include "tutorial/coach/tests/CoachFixture.h"
#include "ui/widgets/Builders.h"

namespace {

// What a bubble did, frame by frame: when each animation began, when each animation event
// fired, when its text changed and when the end action ran.
struct Timeline {
    struct Mark {
        std::string what;
        long frame;
    };
    std::vector<Mark> marks;
    void Add(std::string what) { marks.push_back({std::move(what), static_cast<long>(engine::Time::FrameCount())}); }
    long At(const std::string& what, int nth = 0) const {
        for (const Mark& m : marks)
            if (m.what == what && nth-- == 0) return m.frame;
        return -1;
    }
    int Count(const std::string& what) const {
        int n = 0;
        for (const Mark& m : marks) n += m.what == what;
        return n;
    }
};

// Runs frames, noting the bubble's changes, until its end action has run and it has hidden.
template <class Bubble>
bool Record(Bubble* b, Timeline& log, const std::function<void()>& frame, bool* ended, int maxFrames) {
    std::string state = b->animator->GetCurrentAnimatorStateInfo(0).name;
    std::string text = b->text->text();
    int events = b->events->callbacksFired;
    log.Add("state " + state);
    for (int i = 0; i < maxFrames; ++i) {
        frame();
        const std::string s = b->animator->GetCurrentAnimatorStateInfo(0).name;
        if (s != state) log.Add("state " + (state = s));
        for (; events < b->events->callbacksFired; ++events) log.Add("event");
        if (b->text->text() != text) log.Add("text " + (text = b->text->text()));
        if (*ended && !b->gameObject()->ActiveSelf()) return true;
    }
    return false;
}

class Coach : public CoachFixture {};

TEST_F(Coach, EachPageLastsItsWaitFromItsAnimationEventThenTheBubbleClosesAndEnds) {
    StartMatch();
    Timeline log;
    bool ended = false;
    bool shownAtEnd = true;
    std::string stateAtEnd;
    CoachDialog::Show(
        [&] {
            ended = true;
            log.Add("end");
            shownAtEnd = dialog->gameObject()->ActiveSelf();
        },
        {"Page one", "Page two"});
    // The label holds the first page from the opening's first frame.
    EXPECT_EQ(dialog->text->text(), "Page one");
    EXPECT_EQ(State(dialog->animator), "DialogOpen");
    EXPECT_EQ(dialog->DialogIndex, 0);
    Frame();
    EXPECT_EQ(State(dialog->animator), "DialogOpen");
    EXPECT_EQ(dialog->text->text(), "Page one");
    ASSERT_TRUE(Record(dialog, log, [&] { Frame(); }, &ended, 600));

    // Opening event, then one second: the swap; its second event, then one second: the close.
    const long opened = log.At("event", 0);
    const long swap = log.At("state DialogSwap");
    const long changed = log.At("text Page two");
    const long swapped = log.At("event", 2);
    const long closing = log.At("state DialogClose");
    const long closed = log.At("event", 3);
    ASSERT_GE(opened, 0);
    EXPECT_NEAR((swap - opened) * kFrame, 1.f, 1.5f * kFrame);
    EXPECT_EQ(changed, log.At("event", 1));  // the text changes at the swap's first event
    EXPECT_GT(changed, swap);
    EXPECT_NEAR((closing - swapped) * kFrame, 1.f, 1.5f * kFrame);
    // The end action runs at the closing's event, after the bubble hid, not when it starts.
    EXPECT_EQ(log.At("end"), closed);
    EXPECT_GT(closed, closing + 5);
    EXPECT_FALSE(shownAtEnd);
    EXPECT_EQ(log.Count("end"), 1);
    EXPECT_EQ(log.Count("state DialogSwap"), 1);
    EXPECT_EQ(dialog->DialogIndex, 2);
}

// Page times of 1 s, and of 0.1 s: shorter than the closing, which must still end.
class EmptyCoach : public CoachFixture, public ::testing::WithParamInterface<float> {};

TEST_P(EmptyCoach, AnEmptyListClosesAtOnceAndEndsAtTheClosingsEvent) {
    host.inGame.COACHDIALOG.WaitTime = GetParam();
    StartMatch();
    int ended = 0;
    Timeline log;
    CoachDialog::Show([&] {
        ++ended;
        log.Add("end");
    }, {});
    const long shown = static_cast<long>(engine::Time::FrameCount());
    EXPECT_EQ(State(dialog->animator), "DialogClose");
    EXPECT_EQ(ended, 0);
    bool done = false;
    ASSERT_TRUE(Record(dialog, log, [&] {
        Frame();
        done = ended > 0;
    }, &done, 120));
    EXPECT_EQ(ended, 1);
    // At the event of the one closing, its clip's length after Show: the page timer neither
    // restarts the closing nor opens a page.
    const auto close = engine::AnimationClip::Load("DialogClose");
    ASSERT_TRUE(close);
    EXPECT_NEAR((log.At("end") - shown) * kFrame, close->length, 1.5f * kFrame);
    EXPECT_EQ(log.At("end"), log.At("event", 0));
    EXPECT_EQ(log.Count("state DialogOpen"), 0);
    EXPECT_EQ(log.Count("state DialogSwap"), 0);
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(ended, 1);
}

INSTANTIATE_TEST_SUITE_P(PageTimes, EmptyCoach, ::testing::Values(1.f, 0.1f));

TEST_F(Coach, ANewShowRestartsAtTheFirstPageAndDropsTheOldEnd) {
    StartMatch();
    std::vector<std::string> ended;
    CoachDialog::Show([&] { ended.push_back("old"); }, {"a", "b", "c"});
    ASSERT_TRUE(RunUntil([&] { return dialog->DialogIndex == 1 && dialog->text->text() == "b"; }, 300));
    CoachDialog::Show([&] { ended.push_back("new"); }, {"x"});
    EXPECT_EQ(dialog->DialogIndex, 0);
    EXPECT_EQ(dialog->text->text(), "x");
    EXPECT_EQ(State(dialog->animator), "DialogOpen");
    ASSERT_TRUE(RunUntil([&] { return !ended.empty() && !dialog->gameObject()->ActiveSelf(); }, 300));
    EXPECT_EQ(ended, std::vector<std::string>{"new"});
    // An end action may open the next dialog at once.
    bool second = false;
    CoachDialog::Show([&] { CoachDialog::Show([&] { second = true; }, {"next"}); }, {"first"});
    ASSERT_TRUE(RunUntil([&] { return dialog->text->text() == "next"; }, 300));
    EXPECT_TRUE(dialog->gameObject()->ActiveSelf());
    ASSERT_TRUE(RunUntil([&] { return second; }, 300));
}

// The booster pop-up's twin: its own page time, on the pop-up's tree.
class BoostersCoach : public BoostersPopUpFixture {
  protected:
    void SetUp() override {
        StartEngine();
        popUp = BuildPopUpTree();
    }
    void TearDown() override {
        engine::DestroyImmediate(popUp);
        BoostersPopUpFixture::TearDown();
    }
    engine::GameObject* popUp = nullptr;
};

TEST_F(BoostersCoach, ThreePagesOfTwoSecondsThenItsEndAction) {
    auto* d = TutorialBoostersCoachDialog::Build(popUp);
    ASSERT_EQ(d, TutorialBoostersCoachDialog::instance);
    EXPECT_EQ(TutorialBoostersCoachDialog::Build(popUp), d);  // one per pop-up
    EXPECT_FALSE(d->gameObject()->ActiveSelf());
    TutorialBoostersCoachDialog::SetWaitTime(2);
    Timeline log;
    bool ended = false;
    TutorialBoostersCoachDialog::Show([&] { ended = true; log.Add("end"); }, {"one", "two", "three"});
    EXPECT_EQ(popUp->GetChild(popUp->ChildCount() - 1), d->gameObject());  // drawn above the cards
    ASSERT_TRUE(Record(d, log, [&] { eng->RunFrame(); }, &ended, 900));
    constexpr float kFrame = 1.f / 60;
    // Events: open, then per swap the text change and the restart, then the close.
    EXPECT_NEAR((log.At("state DialogSwap", 0) - log.At("event", 0)) * kFrame, 2.f, 1.5f * kFrame);
    EXPECT_NEAR((log.At("state DialogSwap", 1) - log.At("event", 2)) * kFrame, 2.f, 1.5f * kFrame);
    EXPECT_NEAR((log.At("state DialogClose") - log.At("event", 4)) * kFrame, 2.f, 1.5f * kFrame);
    EXPECT_EQ(log.At("text two"), log.At("event", 1));
    EXPECT_EQ(log.At("text three"), log.At("event", 3));
    EXPECT_EQ(log.At("end"), log.At("event", 5));
    EXPECT_EQ(log.Count("end"), 1);
    // The match screen's bubble is another instance, untouched.
    EXPECT_EQ(CoachDialog::instance, nullptr);
}

}  // namespace

namespace {

TEST_F(Coach, TheDumpGivesThePageItsTextAndTheBubblesRect) {
    StartMatch();
    CoachDialog::Show(nullptr, {"Page one", "Page two"});
    for (int i = 0; i < 30; ++i) Frame();
    nlohmann::json dump;
    dialog->DumpState(dump);
    EXPECT_EQ(dump["shown"], true);
    EXPECT_EQ(dump["animation"], "DialogShown");
    EXPECT_EQ(dump["page"], 0);
    EXPECT_EQ(dump["text"], "Page one");
    ASSERT_EQ(dump["bubbleRect"].size(), 4u);
    EXPECT_GT(dump["bubbleRect"][2].get<float>(), 600.f);  // on the screen, in pixels
    EXPECT_GE(dump["bubbleRect"][0].get<float>(), 0.f);
}

}  // namespace
