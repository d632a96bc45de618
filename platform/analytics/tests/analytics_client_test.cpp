/*
 * Checks the analytics client against real files in a temporary folder and a scripted backend that
 * can refuse lines. The fixture points the client's process-wide file path at a fresh folder for
 * each test and detaches path and backend afterwards. Tests of the stream log some lines, wait in
 * FlushStream for the sender thread, and only then look at what the backend received.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/analytics/AnalyticsClient.h"
#include "platform/database/DatabaseBackend.h"

namespace fs = std::filesystem;
using platform::AnalyticsClient;
using platform::AnalyticsParameter;
using platform::AnalyticsRecord;
using platform::DbErrorCode;
using platform::DbStatus;
using namespace std::chrono_literals;

namespace {

// A database that only takes analytics lines: answers `refuseFirst` calls with `refusal`, then
// keeps them.
class StreamOnlyBackend : public platform::IDatabaseBackend {
  public:
    // A negative refuseFirst refuses for good, because the counter is only lowered while positive.
    // With the default arguments each line is accepted at once.
    explicit StreamOnlyBackend(DbErrorCode refusal = DbErrorCode::None, int refuseFirst = 0)
        : refusal_(refusal), refuseLeft_(refuseFirst) {}
    DbStatus Read(const platform::DbPath&, platform::DbValue*) override { return No(); }
    DbStatus Transact(const platform::DbPath&, const TxFunction&, platform::DbValue*) override {
        return No();
    }
    DbStatus QueryEqual(const platform::DbPath&, const std::string&, const platform::DbValue&,
                        platform::DbValue*) override {
        return No();
    }
    std::uint64_t Watch(const platform::DbPath&, WatchFunction) override { return 0; }
    void Unwatch(std::uint64_t) override {}
    DbStatus Ping() override { return DbStatus::Ok(); }
    DbStatus AppendAnalytics(const std::string& line) override {
        // The client calls this from its sender thread while the test thread reads Lines and
        // Calls, so all three take the lock.
        std::lock_guard lock(mutex_);
        ++calls_;
        if (refuseLeft_ != 0 && refusal_ != DbErrorCode::None) {
            if (refuseLeft_ > 0) --refuseLeft_;
            return DbStatus::Error(refusal_, "refused");
        }
        lines_.push_back(line);
        return DbStatus::Ok();
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    // The answer for operations the client has no use for here; an error makes an unexpected use
    // visible.
    static DbStatus No() { return DbStatus::Error(DbErrorCode::Unsupported, "no"); }
    std::mutex mutex_;
    DbErrorCode refusal_;
    int refuseLeft_;
    int calls_ = 0;
    std::vector<std::string> lines_;
};

std::vector<std::string> FileLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

class AnalyticsClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep test processes that run side by side out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               ("analytics_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        AnalyticsClient::SetFilePath(dir_ / AnalyticsClient::kFileName);
    }
    void TearDown() override {
        // The client's state is static and outlives the fixture. Without this, later tests would
        // go on sending to this test's backend and writing into a removed folder.
        AnalyticsClient::SetStreamBackend(nullptr);
        AnalyticsClient::SetFilePath({});
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(AnalyticsClientTest, EventsKeepTheirTypedParametersAndScreensTheirClass) {
    ASSERT_TRUE(AnalyticsClient::LogEvent("GamesPlayed_Game_007_EN"));
    ASSERT_TRUE(AnalyticsClient::LogEvent(
        "Coins_Mid",
        {{"level", std::int64_t{7}}, {"ratio", 0.25}, {"origin", "a \"quoted\"\ntext"}}));
    ASSERT_TRUE(AnalyticsClient::SetCurrentScreen("Menu", "GameFlow"));

    const auto records = AnalyticsClient::ReadAll();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, "event");
    EXPECT_EQ(records[0].name, "GamesPlayed_Game_007_EN");
    EXPECT_TRUE(records[0].parameters.empty());
    EXPECT_FALSE(records[0].time.empty());
    const std::vector<AnalyticsParameter> expected{
        {"level", std::int64_t{7}}, {"ratio", 0.25}, {"origin", "a \"quoted\"\ntext"}};
    // Comparing whole parameters also compares the variant's alternative, so an integer that came
    // back as a double would fail even with an equal value.
    EXPECT_EQ(records[1].parameters, expected);
    EXPECT_EQ(records[2].kind, "screen");
    EXPECT_EQ(records[2].name, "Menu");
    EXPECT_EQ(records[2].screenClass, "GameFlow");
    // The line names each parameter's type.
    const auto lines = FileLines(AnalyticsClient::FilePath());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(R"({"name":"level","type":"int","value":7})"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find(R"("type":"double")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("type":"text")"), std::string::npos);
}

TEST_F(AnalyticsClientTest, ConcurrentThreadsAndProcessesNeverInterleaveLines) {
    constexpr int kPerWriter = 150;
    // Lines of over 5000 bytes: larger than an atomic pipe write on purpose.
    const std::string big(1000, 'x');
    const std::vector<AnalyticsParameter> pad(5, AnalyticsParameter("pad", big));
    // The fork comes before this test starts its threads, since a child process inherits only the
    // thread that called fork.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes the same number of lines as each thread and leaves with _exit, which
        // skips the static destructors and the test framework's reporting that belong to the
        // parent.
        for (int i = 0; i < kPerWriter; ++i)
            AnalyticsClient::LogEvent("proc_" + std::to_string(i), pad);
        ::_exit(0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &pad] {
            for (int i = 0; i < kPerWriter; ++i)
                AnalyticsClient::LogEvent("t" + std::to_string(t) + "_" + std::to_string(i), pad);
        });
    for (auto& th : threads) th.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));

    const auto records = AnalyticsClient::ReadAll();
    // Four threads and one child process write 150 lines each, so 750 records must be readable. A
    // torn or mixed line would be skipped by ReadAll and lower the count.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(5 * kPerWriter));
    std::set<std::string> names;
    for (const auto& r : records) {
        ASSERT_EQ(r.parameters, pad);
        names.insert(r.name);
    }
    // Each writer uses its own prefix and counter, so equal sizes mean that no line was written
    // twice.
    EXPECT_EQ(names.size(), records.size());
}

TEST_F(AnalyticsClientTest, TornAndForeignLinesAreSkippedAndAWriteAfterATornOneStandsAlone) {
    ASSERT_TRUE(AnalyticsClient::LogEvent("first"));
    {
        std::ofstream out(AnalyticsClient::FilePath(), std::ios::app);
        // Three ways to fail: text that is no JSON, an object of an unknown kind, and a record
        // broken off in mid-key without a line end. "second" is readable only if it does not
        // continue that last line.
        out << "not json\n{\"kind\":\"other\",\"name\":\"x\"}\n{\"kind\":\"event\",\"na";
    }
    ASSERT_TRUE(AnalyticsClient::LogEvent("second"));
    const auto records = AnalyticsClient::ReadAll();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "first");
    EXPECT_EQ(records[1].name, "second");
}

TEST_F(AnalyticsClientTest, OverlongTextsAreCutAtACharacterBoundary) {
    // The loop stops at 266 bytes, and the "x" put in front makes 267 and shifts the two-byte
    // characters to odd offsets. Byte 256 is then the second half of a character, so the cut moves
    // back to 255: one "x" and 127 whole characters, an odd size. A plain cut at 256 would be
    // even.
    std::string name;
    while (name.size() < AnalyticsClient::kMaxNameBytes + 10) name += "\xC3\xA9";  // é
    ASSERT_TRUE(AnalyticsClient::LogEvent("x" + name, {{"t", std::string(5000, 'y')}}));
    const auto records = AnalyticsClient::ReadAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_LE(records[0].name.size(), AnalyticsClient::kMaxNameBytes);
    EXPECT_EQ(records[0].name.size() % 2, 1u) << "a two-byte character was split";
    EXPECT_EQ(std::get<std::string>(records[0].parameters[0].value).size(),
              AnalyticsClient::kMaxTextBytes);
}

TEST_F(AnalyticsClientTest, UnwritableFileFailsTheCallButTheStreamStillGetsTheLine) {
    auto backend = std::make_shared<StreamOnlyBackend>();
    AnalyticsClient::SetStreamBackend(backend);
    AnalyticsClient::SetFilePath(dir_);  // a folder cannot be opened for appending
    EXPECT_FALSE(AnalyticsClient::LogEvent("lost_in_file"));
    // The line is handed over by another thread, so the backend may be inspected only after the
    // flush.
    ASSERT_TRUE(AnalyticsClient::FlushStream(60s));
    ASSERT_EQ(backend->Lines().size(), 1u);
    EXPECT_NE(backend->Lines()[0].find("lost_in_file"), std::string::npos);
}

TEST_F(AnalyticsClientTest, TheStreamGetsTheFilesLinesInOrder) {
    auto backend = std::make_shared<StreamOnlyBackend>();
    AnalyticsClient::SetStreamBackend(backend);
    for (int i = 0; i < 20; ++i) AnalyticsClient::LogEvent("e" + std::to_string(i), {{"n", i}});
    AnalyticsClient::SetCurrentScreen("Menu", "GameFlow");
    ASSERT_TRUE(AnalyticsClient::FlushStream(60s));
    // The stream's lines carry no line end and getline strips the file's, so both lists must match
    // exactly, in order as well as in content.
    EXPECT_EQ(backend->Lines(), FileLines(AnalyticsClient::FilePath()));
}

TEST_F(AnalyticsClientTest, ABackendWithoutAStreamIsAskedOnceAndTheFileKeepsEverything) {
    // With -1 the backend would refuse each call, so a count of one proves that the client stopped
    // asking. The first flush returns only after the sender has let go of the backend, so "b" and
    // "c" are not even queued.
    auto backend = std::make_shared<StreamOnlyBackend>(DbErrorCode::Unsupported, -1);
    AnalyticsClient::SetStreamBackend(backend);
    AnalyticsClient::LogEvent("a");
    ASSERT_TRUE(AnalyticsClient::FlushStream(60s));
    AnalyticsClient::LogEvent("b");
    AnalyticsClient::LogEvent("c");
    ASSERT_TRUE(AnalyticsClient::FlushStream(60s));
    EXPECT_EQ(backend->Calls(), 1);
    EXPECT_EQ(AnalyticsClient::ReadAll().size(), 3u);
}

TEST_F(AnalyticsClientTest, AnUnreachableServerGetsTheLinesOnceItAnswers) {
    auto backend = std::make_shared<StreamOnlyBackend>(DbErrorCode::Unavailable, 3);
    AnalyticsClient::SetStreamBackend(backend);
    AnalyticsClient::LogEvent("kept_1");
    AnalyticsClient::LogEvent("kept_2");
    ASSERT_TRUE(AnalyticsClient::FlushStream(120s));
    const auto lines = backend->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("kept_1"), std::string::npos);
    EXPECT_NE(lines[1].find("kept_2"), std::string::npos);
    // Three refused attempts at the first line, its success, then the second line: five calls. The
    // retries wait 250, 500 and 1000 ms, so this test takes nearly two seconds.
    EXPECT_EQ(backend->Calls(), 5);
    EXPECT_EQ(AnalyticsClient::StreamDropped(), 0u);
}

TEST_F(AnalyticsClientTest, ALineTheServerRefusesIsDroppedAndTheNextOnesGoOn) {
    auto backend = std::make_shared<StreamOnlyBackend>(DbErrorCode::Invalid, 1);
    AnalyticsClient::SetStreamBackend(backend);
    AnalyticsClient::LogEvent("refused");
    AnalyticsClient::LogEvent("taken");
    ASSERT_TRUE(AnalyticsClient::FlushStream(60s));
    ASSERT_EQ(backend->Lines().size(), 1u);
    EXPECT_NE(backend->Lines()[0].find("taken"), std::string::npos);
    // The count belongs to the process-wide sender and is not reset between tests, so this value
    // assumes that no earlier test in the same process dropped a line.
    EXPECT_EQ(AnalyticsClient::StreamDropped(), 1u);
}
