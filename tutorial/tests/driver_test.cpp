// The tutorial's driver on a match screen: the order of its step (state, take, arm or start the
// computer, execute), chained phases and the analytics id of a phase.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "matchscreen/tests/MatchFixture.h"
#include "tutorial/TutorialDriver.h"

namespace {

// A phase that records what the driver had done when it executed, then ends at once.
class ProbePhase : public TutorialPhase {
  public:
    ProbePhase(std::string name, std::vector<std::string>& log, std::function<std::string()> seen)
        : name_(std::move(name)), log_(log), seen_(std::move(seen)) {}
    void Execute() override {
        TutorialPhase::Execute();
        log_.push_back(name_ + ":" + seen_());
        if (endAction) endAction();
    }
    const char* Kind() const override { return "ProbePhase"; }

  private:
    std::string name_;
    std::vector<std::string>& log_;
    std::function<std::string()> seen_;
};

class Driver : public MatchFixture {
  protected:
    // A tutorial match at the booster-screen step: no script of its own, the computer not started.
    void StartMatch() {
        host.rank = 1;
        host.currencies["Tutorial"] = 2;
        host.tutorials.SINGLE_LEVEL_1 = host.tutorials.SINGLE_LEVEL_2 = host.tutorials.SINGLE_LEVEL_3 =
            "w7;h7;c5;a20;12N_1";
        BuildMatch(MakeGame("driver", "me", "cpu", "me", true), true);
        ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
        driver = TutorialDriver::Attach(*ui);
    }
    // What a phase sees: the match state, the two hook flags the probes arm, the computer.
    std::string Seen() const {
        return std::string(gc->GameState() == GS::Tutorial ? "T" : "-") +
               (ui->TutorialExecuteAfterMove ? "M" : "-") + (ui->TutorialExecuteWhileMove ? "W" : "-") +
               (bot->IsRunning() ? "B" : "-");
    }
    TutorialPhase& Probe(const std::string& name) {
        return driver->Add(std::make_shared<ProbePhase>(name, log, [this] { return Seen(); }));
    }
    TutorialDriver* driver = nullptr;
    std::vector<std::string> log;
};

TEST_F(Driver, AnEmptyQueueChangesNothing) {
    StartMatch();
    ui->ExecuteNextTutorialPhase();
    EXPECT_EQ(gc->GameState(), GS::Play);
    EXPECT_FALSE(bot->IsRunning());
    EXPECT_EQ(driver->Taken(), 0);
}

// Each step arms the new head's hook before the taken phase shows; the computer starts when the
// last phase is taken, before it shows; the match state is Tutorial meanwhile.
TEST_F(Driver, TheNewHeadIsArmedAndTheComputerStartedBeforeTheTakenPhaseShows) {
    StartMatch();
    Probe("a");
    Probe("b").SetFlagAction(driver->Bind(&TutorialDriver::SetTutorialExecuteAfterMove));
    Probe("c").SetFlagAction(driver->Bind(&TutorialDriver::SetTutorialExecuteWhileMove));
    ui->ExecuteNextTutorialPhase();
    EXPECT_EQ(log, (std::vector<std::string>{"a:TM--"}));
    ui->TutorialExecuteAfterMove = false;
    gc->Play();
    ui->ExecuteNextTutorialPhase();
    ui->ExecuteNextTutorialPhase();
    EXPECT_EQ(log, (std::vector<std::string>{"a:TM--", "b:T-W-", "c:T-WB"}));
    EXPECT_TRUE(driver->TutorialPhases.empty());
    // An end action after the last phase is harmless.
    ui->ExecuteNextTutorialPhase();
    EXPECT_EQ(log.size(), 3u);
}

// An end action that runs the driver takes the next phase within the same call.
TEST_F(Driver, AnEndActionThatRunsTheDriverShowsTheNextPhaseAtOnce) {
    StartMatch();
    Probe("hint").SetEndAction(driver->Bind(&TutorialDriver::ExecuteNextTutorialPhase));
    Probe("highlight");
    Probe("later");
    ui->ExecuteNextTutorialPhase();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].substr(0, 5), "hint:");
    EXPECT_EQ(log[1].substr(0, 10), "highlight:");
    EXPECT_EQ(driver->TutorialPhases.size(), 1u);
}

TEST_F(Driver, TheRefBoolReleasesTheScreensWaitAndAPhaseFiresItsAnalyticsId) {
    auto sink = std::make_shared<RecordingAnalyticsSink>();
    MatchAnalytics::Get().SetSink(sink);
    StartMatch();
    Probe("quiet");
    Probe("counted").SetAnalytic("GAMEANAL_TEST").SetEndAction(driver->Bind(&TutorialDriver::SetTutorialRefBool));
    ui->ExecuteNextTutorialPhase();
    EXPECT_FALSE(ui->TutorialRefBool->value);
    ui->ExecuteNextTutorialPhase();
    EXPECT_TRUE(ui->TutorialRefBool->value);
    int fired = 0;
    for (const auto& c : sink->calls) fired += c.rfind("event:", 0) == 0;
    EXPECT_EQ(fired, 1);
    EXPECT_NE(std::find(sink->calls.begin(), sink->calls.end(), "event:GAMEANAL_TEST"), sink->calls.end());
    MatchAnalytics::Get().SetSink(nullptr);
}

}  // namespace
