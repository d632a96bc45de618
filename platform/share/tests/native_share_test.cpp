/*
 * Checks the share request's path to the installed sheet, and the mail route's path to a real
 * child process. The sheet, the runner and PATH are process-wide, so the fixture puts them back
 * after each test. A shell script in a temporary folder plays xdg-email and records the arguments
 * it was started with.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/tests/TempDir.h"
#include "platform/share/NativeShare.h"

using namespace platform::share;

namespace {

class NativeShareTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ShareSheet::Install(nullptr);
        EmailComposer::SetRunner(nullptr);
        // An empty oldPath means the test saved no PATH, so there is nothing to restore.
        if (!oldPath.empty()) ::setenv("PATH", oldPath.c_str(), 1);
    }
    // A PATH of one folder holding an "xdg-email" that writes its arguments, one per line,
    // to `out`.
    void FakeComposer(const std::filesystem::path& out) {
        if (const char* p = std::getenv("PATH")) oldPath = p;
        const auto script = dir.Path() / "xdg-email";
        // The arguments go to a ".part" file that is then renamed, so a test polling for the final
        // name cannot read half of it. mv is called by its full path because PATH holds only the
        // temporary folder by then.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string()
                              << ".part'\n/bin/mv '" << out.string() << ".part' '" << out.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        ::setenv("PATH", dir.Path().c_str(), 1);
    }
    TempDir dir;
    std::string oldPath;
};

TEST_F(NativeShareTest, TheSheetGetsTheRequestAsItsOperationsBuiltIt) {
    auto sheet = std::make_shared<RecordingShareSheet>();
    ShareSheet::Install(sheet);
    NativeShare share;
    share.SetSubject("Game").SetText("Play it").SetTitle("Title").AddFile("/tmp/share.png");
    ASSERT_TRUE(share.Share());
    ASSERT_EQ(sheet->requests.size(), 1u);
    const ShareRequest& r = sheet->requests[0];
    EXPECT_EQ(r.subject, "Game");
    EXPECT_EQ(r.title, "Title");
    EXPECT_EQ(r.text, "Play it");
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files[0].path, "/tmp/share.png");
    // AddFile was called without a media type, so its default, an empty string, arrives.
    EXPECT_EQ(r.files[0].mediaType, "");
}

TEST_F(NativeShareTest, WithoutASheetNothingIsSharedAndTheCallerHearsIt) {
    NativeShare share;
    share.SetText("lost?");
    EXPECT_FALSE(share.Share());
}

TEST_F(NativeShareTest, TheComposerGetsEachPartAsOneArgumentWithoutAShell) {
    const auto out = dir.Path() / "args.txt";
    FakeComposer(out);
    ASSERT_TRUE(EmailComposer::Available());
    ShareRequest r;
    r.subject = "Game; rm -rf ~";
    r.text = "Line one\nline two $(whoami) `id`";
    r.files.push_back({"/tmp/a file.png", ""});
    std::string error;
    ASSERT_TRUE(EmailComposer::Compose(r, error)) << error;
    // The composer runs on its own; its file appears once it has written all of it.
    for (int i = 0; i < 6000 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above gives up after 6000 rounds of 10 ms, about a minute. If the file never came,
    // nothing is read and the comparison below fails.
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    // The body's own line break splits it over two lines here, though it was one argument. The
    // shell characters come back unexpanded.
    EXPECT_EQ(got.str(),
              "--utf8\n--subject\nGame; rm -rf ~\n--body\nLine one\nline two $(whoami) `id`\n--attach\n"
              "/tmp/a file.png\n");
}

TEST_F(NativeShareTest, NoComposerOnThePathIsAReasonNotASuccess) {
    if (const char* p = std::getenv("PATH")) oldPath = p;
    ::setenv("PATH", dir.Path().c_str(), 1);  // an empty folder
    int runs = 0;
    // The counting runner would report success, so a false result with runs still at 0 shows that
    // Compose stopped at the search.
    EmailComposer::SetRunner([&](const std::vector<std::string>&, std::string&) { return ++runs, true; });
    std::string error;
    EXPECT_FALSE(EmailComposer::Compose(ShareRequest{}, error));
    EXPECT_NE(error.find("xdg-email"), std::string::npos);
    EXPECT_EQ(runs, 0);
}

}  // namespace
