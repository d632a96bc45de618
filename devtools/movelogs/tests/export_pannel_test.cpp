/*
 * Runs the move-log browser against a temporary data folder with two logs, one of them marked, and
 * two files that must stay off the list. The fixture points the application at that folder and
 * installs a recording share sheet; a test then loads the scene, drives the browser and checks the
 * file names on disk, the dumped labels and colours, and the recorded requests. The folder must be
 * in its final state before Open, because the list is read when the scene is built.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devtools/movelogs/ExportPannel.h"
#include "engine/Application.h"
#include "engine/Scene.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "engine/tests/TempDir.h"
#include "platform/share/NativeShare.h"
#include "ui/widgets/TButton.h"

namespace fs = std::filesystem;

namespace {

class MoveLogsTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        before = engine::Application::PersistentDataPath();
        engine::Application::SetPersistentDataPath(dir.Path());
        // The older log is plain and the newer one marked, so the expected rows are 0 = 2021-03-05
        // (marked) and 1 = 2021-03-04. The file contents are just the names.
        for (const char* name : {"log_2021-03-04_18.22.10.txt", "log_2021-03-05_09.00.00_replay.txt",
                                 "tiles_2021-03-05_09.00.00.txt", "ProfileFile.dat"})
            std::ofstream(dir.Path() / name) << name;
        sheet = std::make_shared<platform::share::RecordingShareSheet>();
        platform::share::ShareSheet::Install(sheet);
    }
    void TearDown() override {
        platform::share::ShareSheet::Install(nullptr);
        engine::Application::SetPersistentDataPath(before);
        UiTest::TearDown();
    }
    // Returns null when the scene holds no browser, so callers assert on it before use. The search
    // passes true because the browser starts hidden.
    ExportPannel* Open() {
        RegisterMoveLogsScene();
        EXPECT_TRUE(engine::SceneManager::LoadScene("MoveLogs"));
        eng->RunFrames(2);
        auto all = engine::FindObjectsOfType<ExportPannel>(true);
        return all.empty() ? nullptr : all.front();
    }
    // Sorted, because directory_iterator gives no fixed order. The comparison is by byte, so the
    // capital comes first: ProfileFile.dat, the two logs by date, then the tiles file.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.Path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static nlohmann::json Dump(const ExportPannel* p) {
        nlohmann::json j;
        p->DumpState(j);
        return j;
    }
    static nlohmann::json Rgb(engine::Color c) { return {c.r, c.g, c.b}; }

    // As a member it outlives TearDown, which points the application back to its former folder
    // first.
    TempDir dir;
    fs::path before;
    std::shared_ptr<platform::share::RecordingShareSheet> sheet;
};

}  // namespace

TEST_F(MoveLogsTest, LogsListNewestFirstWithoutFolderPrefixOrMarkAndTheMarkedOneInItsColour) {
    ExportPannel* p = Open();
    ASSERT_NE(p, nullptr);
    const nlohmann::json j = Dump(p);
    EXPECT_FALSE(j["open"]) << "the browser starts hidden";
    EXPECT_EQ(j["labels"], (nlohmann::json{"2021-03-05_09.00.00.txt", "2021-03-04_18.22.10.txt"}));
    EXPECT_EQ(j["colours"][0], Rgb(p->replayColor));
    EXPECT_EQ(j["colours"][1], Rgb(ExportPannel::kPlainColor));
    EXPECT_EQ(p->paths[0], p->filesPath + "log_2021-03-05_09.00.00.txt") << "listed under the name without the mark";
    EXPECT_EQ(p->replayPath, p->filesPath + "log_2021-03-05_09.00.00_replay.txt");
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(p->content.Get())->sizeDelta.y, 200 * 2 + 50);
}

TEST_F(MoveLogsTest, MarkingMovesTheOneMarkAndMarkingTheMarkedOneLeavesNone) {
    ExportPannel* p = Open();
    ASSERT_NE(p, nullptr);
    p->SetAsReplay();   // nothing selected: nothing happens
    p->Export();
    EXPECT_TRUE(sheet->requests.empty());
    EXPECT_EQ(Files()[2], "log_2021-03-05_09.00.00_replay.txt");

    // Row 1 is the older, unmarked log. Marking it must also take the mark off 2021-03-05, so two
    // files are renamed. The rows keep their places, because paths holds the names without the
    // mark; the later Select(1) therefore means the same file.
    p->Select(1);
    EXPECT_EQ(Dump(p)["colours"][1], Rgb(ExportPannel::kSelectedColor));
    p->SetAsReplay();
    EXPECT_EQ(Files(), (std::vector<std::string>{"ProfileFile.dat", "log_2021-03-04_18.22.10_replay.txt",
                                                 "log_2021-03-05_09.00.00.txt", "tiles_2021-03-05_09.00.00.txt"}));
    EXPECT_EQ(Dump(p)["colours"][0], Rgb(ExportPannel::kPlainColor));
    EXPECT_EQ(Dump(p)["colours"][1], Rgb(p->replayColor));

    // Selecting the other row gives the marked one its replay colour back.
    p->Select(0);
    EXPECT_EQ(Dump(p)["colours"][1], Rgb(p->replayColor));
    EXPECT_EQ(Dump(p)["colours"][0], Rgb(ExportPannel::kSelectedColor));

    p->Select(1);
    p->SetAsReplay();   // the marked one again: no file is marked
    EXPECT_EQ(Files(), (std::vector<std::string>{"ProfileFile.dat", "log_2021-03-04_18.22.10.txt",
                                                 "log_2021-03-05_09.00.00.txt", "tiles_2021-03-05_09.00.00.txt"}));
    EXPECT_EQ(p->replayPath, "");
}

TEST_F(MoveLogsTest, ShareSendsTheSelectedFileUnderItsNameOnDisk) {
    ExportPannel* p = Open();
    ASSERT_NE(p, nullptr);
    p->Select(0);   // the marked file
    p->Export();
    p->Select(1);
    p->Export();
    ASSERT_EQ(sheet->requests.size(), 2u);
    EXPECT_EQ(sheet->requests[0].subject, "subject");
    EXPECT_EQ(sheet->requests[0].text, "text");
    EXPECT_EQ(sheet->requests[0].title, "title");
    ASSERT_EQ(sheet->requests[0].files.size(), 1u);
    // paths[0] lacks the mark, so sharing that entry as it stands would name a file that is not on
    // disk; the exists check below would catch that.
    EXPECT_EQ(sheet->requests[0].files[0].path, p->filesPath + "log_2021-03-05_09.00.00_replay.txt");
    EXPECT_TRUE(fs::exists(sheet->requests[0].files[0].path));
    EXPECT_EQ(sheet->requests[1].files[0].path, p->filesPath + "log_2021-03-04_18.22.10.txt");
}

TEST_F(MoveLogsTest, AFolderWithoutLogsGivesAnEmptyList) {
    // Removes just the logs, so the empty list also shows that the two other files are not taken
    // for logs. The content height is then the bare 50, against 200 * 2 + 50 = 450 for two rows.
    for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().filename().string().rfind("log_", 0) == 0) fs::remove(e.path());
    ExportPannel* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->paths.empty());
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(p->content.Get())->sizeDelta.y, 50);
}
