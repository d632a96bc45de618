/*
 * Checks that crash records survive the trip through the file, under concurrent writers and
 * between damaged lines. The fixture points the process-wide report path at a folder of the test's
 * own and clears it afterwards, so each test must run between SetUp and TearDown. The tests write
 * through Log and RecordException, or straight into the file for broken lines, and judge the
 * result by what ReadAll returns.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/crashreport/CrashReport.h"

namespace fs = std::filesystem;
using platform::CrashReport;

class CrashReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time in separate folders.
        dir_ = fs::temp_directory_path() /
               ("crash_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        CrashReport::SetFilePath(dir_ / CrashReport::kFileName);
    }
    void TearDown() override {
        // The path is global to the process, so it is cleared before the folder it points into is
        // deleted.
        CrashReport::SetFilePath({});
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(CrashReportTest, RecordsKeepTextWithLineBreaksAndQuotes) {
    ASSERT_TRUE(CrashReport::Log("Warning: a \"quoted\" text\nat frame 1\nat frame 2"));
    ASSERT_TRUE(CrashReport::RecordException("TraceException", "GF: broken", "at A\nat B"));
    auto records = CrashReport::ReadAll();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, "log");
    EXPECT_EQ(records[0].message, "Warning: a \"quoted\" text\nat frame 1\nat frame 2");
    EXPECT_EQ(records[1].kind, "exception");
    EXPECT_EQ(records[1].type, "TraceException");
    EXPECT_EQ(records[1].message, "GF: broken");
    EXPECT_EQ(records[1].stackTrace, "at A\nat B");
    EXPECT_FALSE(records[1].time.empty());
}

TEST_F(CrashReportTest, ConcurrentThreadsAndProcessesNeverInterleaveRecords) {
    constexpr int kPerWriter = 200;
    const std::string big(3000, 'x');  // larger than a pipe buffer's atomic size on purpose
    // The fork comes before this test starts its threads, so the child cannot inherit a mutex that
    // one of them holds.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the remaining tests nor reaches TearDown,
    // which would delete the folder while the parent still writes.
    if (child == 0) {
        for (int i = 0; i < kPerWriter; ++i)
            CrashReport::Log("proc " + std::to_string(i) + " " + big);
        ::_exit(0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it; big is shared by reference and outlives the
        // threads, which are joined below.
        threads.emplace_back([t, &big] {
            for (int i = 0; i < kPerWriter; ++i)
                CrashReport::Log("thread" + std::to_string(t) + " " + std::to_string(i) + " " +
                                 big);
        });
    }
    for (auto& th : threads) th.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));

    auto records = CrashReport::ReadAll();
    // Four threads and the child make five writers, so 5 * 200 = 1000 records. The child does not
    // check what Log returns, so a write lost there shows up in this count.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(5 * kPerWriter));
    std::set<std::string> seen;
    for (const auto& r : records) {
        // The length is asserted first because the subtractions below are unsigned and would wrap
        // on a shorter message.
        ASSERT_EQ(r.message.size() > big.size(), true);
        EXPECT_EQ(r.message.substr(r.message.size() - big.size()), big);
        // What remains is the writer's own prefix, such as "proc 0 " or "thread2 17 ". Each is
        // used once, so a set as large as the record list means no record appears twice.
        seen.insert(r.message.substr(0, r.message.size() - big.size()));
    }
    EXPECT_EQ(seen.size(), records.size());
}

TEST_F(CrashReportTest, TornAndForeignLinesAreSkipped) {
    ASSERT_TRUE(CrashReport::Log("first"));
    {
        std::ofstream out(CrashReport::FilePath(), std::ios::app);
        out << "not json\n{\"kind\":5,\"message\":\"odd\"}\n";
    }
    ASSERT_TRUE(CrashReport::Log("second"));
    {
        std::ofstream out(CrashReport::FilePath(), std::ios::app);
        // There is no line break at the end, so the next Log must not join its record onto this
        // tail, or "third" would be lost with it.
        out << "{\"kind\":\"log\",\"mess";  // a write cut short by a crash
    }
    ASSERT_TRUE(CrashReport::Log("third"));
    auto records = CrashReport::ReadAll();
    // The four are first, odd, second and third; "not json" and the cut line are dropped.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].message, "third");
    EXPECT_EQ(records[0].message, "first");
    EXPECT_EQ(records[1].message, "odd");
    EXPECT_EQ(records[1].kind, "");
    EXPECT_EQ(records[2].message, "second");
}

TEST_F(CrashReportTest, MissingFileReadsAsNoRecordsAndUnwritablePathFails) {
    // SetUp creates the folder but not the file, so this reads a path that does not exist yet.
    EXPECT_TRUE(CrashReport::ReadAll().empty());
    CrashReport::SetFilePath(dir_);  // a folder cannot be opened for appending
    EXPECT_FALSE(CrashReport::Log("lost"));
}
