// A purchase survives the game being killed: each run is a child process over one data folder
// and one file-backed store. Killed after the save and before the confirmation, the next start
// confirms without crediting again; killed before the save, the next start credits it once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "framework/save/CipherSettings.h"
#include "monetization/purchases/tests/PurchasesFixture.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/crashreport/CrashReport.h"

namespace {

using namespace purchases_test;
namespace fs = std::filesystem;

// The first two runs buy and die at a chosen moment. Start buys nothing: it only takes back what
// the store still holds and reports the result.
enum class Run { KillAfterSave, KillBeforeSave, Start };

// The figures a Start run leaves in outcome.txt, in the order they are written there. Money begins
// at -1, so a missing file can't pass for an empty balance.
struct Outcome {
    int savedMoney = -1;
    int liveMoney = -1;
    std::size_t confirmed = 0;
    std::size_t unconfirmed = 0;
};

int MoneyOf(const Profile& p) {
    int v = -1;
    return p.Currency && p.Currency->TryGetValue("Money", v) ? v : -1;
}

// One run of the game's purchase side; never returns.
[[noreturn]] void Session(const fs::path& dir, Run run) {
    auto eng = std::make_unique<engine::Engine>();
    CredentialStore credentials(dir / "credentials");
    ProfileServices::Get().Credentials = &credentials;
    CurrencyManager currencies;
    currencies.Initialize(profile_test::Settings({{"Money", 100}}));
    Profile profile(4);
    profile = profile.Load();
    // Nothing has been saved yet, so the run begins with 100. After KillBeforeSave the next start
    // comes through here again; after KillAfterSave it loads the credited balance instead.
    if (!profile.Currency) {
        profile.Currency = SerializedCurrencyDictionary();
        profile.Currency->Set("Money", 100);
    }
    ProfileServices::Get().CurrentProfile = [&profile] { return &profile; };
    IAPIds::UseMarketData(Market());
    auto store = std::make_shared<TestStore>(dir / "store.json");
    // The state file keeps the key and the purchases but not the price list, so it is set again in
    // each run.
    store->Sell("coins_a", 1.99, "USD");
    platform::store::PurchaseStore::Install(store);
    auto* manager = engine::GameObject::Create("IAPHost")->AddComponent<IAPManager>();
    manager->Initialize(Settings());
    // Purchases left unconfirmed by a killed run are handed back inside this call. In a Start run
    // the credit happens here, without any Purchase.
    store->AnswerInitialized();
    if (run == Run::Start) {
        // The manager answers Pending and confirms on a later frame, so some frames have to run
        // before the confirmed count means anything.
        eng->RunFrames(10);
        // A second profile is read from disk, to tell what was saved from what is only in memory.
        Profile saved(4);
        Profile read = saved.Load();
        std::ofstream out(dir / "outcome.txt");
        out << MoneyOf(read) << " " << MoneyOf(profile) << " " << store->confirmed.size() << " "
            << store->Unconfirmed().size() << "\n";
        out.close();
        ::_exit(0);
    }
    if (!manager->Purchase("coins_a")) ::_exit(3);
    // The completion event comes after the save and before the confirmation, which makes it the
    // moment to die for this case.
    if (run == Run::KillAfterSave)
        IAPManager::OnPurchaseCompleted.Add([](const std::string&, const auto&) { ::raise(SIGKILL); });
    // The hook runs once the store has written the purchase to its file but before the manager
    // sees it: paid for, and not yet credited.
    store->Approve({}, [run] {
        if (run == Run::KillBeforeSave) ::raise(SIGKILL);
    });
    ::_exit(4);  // not reached: the run dies inside
}

// Runs one session in a child; true when it ended the way the run should.
::testing::AssertionResult InChild(const fs::path& dir, Run run) {
    const pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork failed";
    // Session never returns, so the child can't carry on with the parent's tests.
    if (child == 0) Session(dir, run);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "waitpid failed";
    if (run == Run::Start) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the start ended with status " << status;
    }
    // Only SIGKILL counts. The exit codes 3 (purchase refused) and 4 (ran past the kill) land in
    // the failure below with their status.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the run was not killed (status " << status << ")";
}

Outcome Read(const fs::path& dir) {
    Outcome o;
    std::ifstream in(dir / "outcome.txt");
    in >> o.savedMoney >> o.liveMoney >> o.confirmed >> o.unconfirmed;
    return o;
}

class KilledPurchase : public ::testing::TestWithParam<Run> {
  protected:
    void SetUp() override {
        // The process id and the parameter keep parallel runs apart, and remove_all clears what an
        // earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("purchase_kill_" + std::to_string(::getpid()) + "_" +
                                           std::to_string(static_cast<int>(GetParam())));
        fs::remove_all(dir);
        fs::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        platform::CrashReport::SetFilePath(dir / "crash.jsonl");
        CipherSettings::UseThrowAwayPair();  // the children inherit the same pair
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_P(KilledPurchase, TheNextStartsCreditItExactlyOnce) {
    ASSERT_TRUE(InChild(dir, GetParam()));
    ASSERT_TRUE(InChild(dir, Run::Start));
    Outcome first = Read(dir);
    // 100 to begin with plus 1000 from coins_a. A lost credit would show 100, a double one 2100.
    EXPECT_EQ(first.savedMoney, 1100);
    EXPECT_EQ(first.liveMoney, 1100);
    EXPECT_EQ(first.confirmed, 1u);
    EXPECT_EQ(first.unconfirmed, 0u);
    // And a further start finds nothing left to do.
    ASSERT_TRUE(InChild(dir, Run::Start));
    Outcome second = Read(dir);
    EXPECT_EQ(second.savedMoney, 1100);
    EXPECT_EQ(second.confirmed, 1u);
    EXPECT_EQ(second.unconfirmed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledPurchase, ::testing::Values(Run::KillAfterSave, Run::KillBeforeSave),
                         [](const auto& info) {
                             return info.param == Run::KillAfterSave ? std::string("AfterTheSave")
                                                                     : std::string("BeforeTheSave");
                         });

}  // namespace
