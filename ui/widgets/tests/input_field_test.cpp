/*
 * Drives the text field and the drop-down through scripted taps, typed text and keys, then checks
 * the widget's text or value, the callbacks it raised and whether the back key was seen. A script
 * is parsed, shifted to the engine's present frame and run for a set number of frames, so the
 * checks see the state after the last of them. Callback results pile up in vectors for the whole
 * test, so later checks count what earlier scripts left there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "ui/widgets/InputField.h"
#include "ui/widgets/TButton.h"

namespace {

// A script from the next frame on: each line's frame counts from the next frame (1).
void Play(engine::Engine& eng, const std::string& lines, int frames) {
    // A script that fails to parse ends only this helper, since ASSERT_TRUE returns from the
    // function it stands in; the calling test is marked failed but goes on.
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse(lines, events, error)) << error;
    const long base = static_cast<long>(engine::Time::FrameCount());
    // Moves script frames to engine frames: with the frame count at 40, "4 text ab" comes at frame
    // 44. This lets one test play several scripts, each counted from 1.
    for (auto& e : events) e.frame += base;
    engine::ScriptedInput::Set(events);
    eng.RunFrames(frames);
    engine::ScriptedInput::Clear();
}

// Counts the frames in which the back key was seen.
class BackWatcher : public engine::ComponentT<BackWatcher> {
  public:
    // Stays at 0 while a widget keeps Escape to itself, which is how the tests tell the two uses
    // of the key apart.
    int backs = 0;
    void Update() override { backs += engine::Input::BackKeyDown() ? 1 : 0; }
};

}  // namespace

class InputFieldTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        engine::Input::Reset();
        // Two fields side by side at the screen's middle height: 540 wide each.
        first = widgets::AddInputField(Box("First", -280), "Rank");
        second = widgets::AddInputField(Box("Second", 280), "Points");
        first->onEndEdit = [this](const std::string& t) { ended.push_back("first:" + t); };
        second->onEndEdit = [this](const std::string& t) { ended.push_back("second:" + t); };
        back = engine::GameObject::Create("Back")->AddComponent<BackWatcher>();
        engine::UISystem::Get().UpdateLayout();
    }
    void TearDown() override {
        engine::Input::Reset();
        UiTest::TearDown();
    }
    // The offset is from the middle of the screen, so x = -280 puts the centre at 540 - 280 = 260
    // and x = 280 puts it at 820, the coordinates the taps use.
    engine::GameObject* Box(const char* name, float x) {
        engine::GameObject* go = Make(name, root, {500, 120});
        engine::RectTransform::Of(go)->anchoredPosition = {x, 0};
        return go;
    }
    TInputField* first = nullptr;
    TInputField* second = nullptr;
    BackWatcher* back = nullptr;
    // Commits in the order they came, prefixed with the field's name, so a check covers both who
    // committed and when.
    std::vector<std::string> ended;
};

TEST_F(InputFieldTest, ATapGivesTheKeyboardEnterCommitsAndEscapeRestoresWithoutBeingTheBackKey) {
    // 260 is the first field's centre (540 - 280), 960 the screen's middle.
    Play(*eng, "1 tap 260 960\n4 text 12 ab\n5 key Backspace\n7 key Return\n", 10);
    EXPECT_EQ(first->text(), "12 a");
    EXPECT_EQ(ended, std::vector<std::string>{"first:12 a"});
    EXPECT_FALSE(first->Focused());
    EXPECT_FALSE(engine::Input::TextFocus());

    // The second edit starts from the committed "12 a"; "zz" is typed and then dropped.
    Play(*eng, "1 tap 260 960\n4 text zz\n6 key Escape\n", 10);
    EXPECT_EQ(first->text(), "12 a") << "Escape gives the text back as it was";
    EXPECT_EQ(ended.size(), 1u) << "Escape commits nothing";
    EXPECT_EQ(back->backs, 0) << "Escape belonged to the field";
    EXPECT_FALSE(first->Focused());

    // Shows that the watcher does count Escape, without which the zero above would prove nothing.
    Play(*eng, "2 key Escape\n", 5);
    EXPECT_EQ(back->backs, 1) << "with no field holding the keyboard Escape is the back key again";
}

TEST_F(InputFieldTest, ATapElsewhereOrOnAnotherFieldCommitsTheEdit) {
    // The tap at 820 moves the edit from the first field to the second; the one at (540, 300) lies
    // far below both boxes, which are 120 high around 960, and ends the second edit.
    Play(*eng, "1 tap 260 960\n4 text 7\n6 tap 820 960\n9 text 5\n11 tap 540 300\n", 14);
    EXPECT_EQ(first->text(), "7");
    EXPECT_EQ(second->text(), "5");
    EXPECT_EQ(ended, (std::vector<std::string>{"first:7", "second:5"}));
    EXPECT_EQ(TInputField::Current(), nullptr);
}

TEST_F(InputFieldTest, BackspaceTakesAWholeCharacterAndControlCharactersAreNotTyped) {
    first->Focus();
    Play(*eng, "1 text n\xC3\xA9\t\x01\n", 2);   // "né", a tab and a control character
    EXPECT_EQ(first->text(), "n\xC3\xA9");
    // The last character is two bytes in UTF-8; removing a single byte would leave a stray \xC3
    // behind the "n".
    Play(*eng, "1 key Backspace\n", 3);
    EXPECT_EQ(first->text(), "n");
    first->Commit();
    EXPECT_EQ(ended, std::vector<std::string>{"first:n"});
}

class DropDownTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        engine::Input::Reset();
        engine::GameObject* go = Make("Themes", root, {600, 110});
        engine::RectTransform::Of(go)->anchoredPosition = {0, 400};   // centre at (540, 1360)
        dd = widgets::AddDropDown(go);
        dd->SetOptions({"Cheese", "GoldenRun", "Halloween"});
        // Attached after the options are set, so the vector holds only changes made from here on.
        dd->onValueChanged = [this](int i) { changes.push_back(i); };
        back = engine::GameObject::Create("Back")->AddComponent<BackWatcher>();
        engine::UISystem::Get().UpdateLayout();
    }
    void TearDown() override {
        engine::Input::Reset();
        UiTest::TearDown();
    }
    TDropDown* dd = nullptr;
    BackWatcher* back = nullptr;
    std::vector<int> changes;
};

TEST_F(DropDownTest, TheListOpensBelowATapPicksAnOptionAndEscapeClosesOnlyTheList) {
    EXPECT_EQ(dd->captionText->text(), "Cheese");
    // The list hangs below the button (its top at 1360 - 55): rows of 100 from 8 below that.
    Play(*eng, "1 tap 540 1360\n", 4);
    EXPECT_TRUE(dd->Open());
    // The rows' centres are at 1247, 1147 and 1047, so this tap picks index 2.
    Play(*eng, "1 tap 540 1047\n", 6);   // the third row's centre: 1305 - 8 - 250
    EXPECT_FALSE(dd->Open());
    EXPECT_EQ(dd->value(), 2);
    EXPECT_EQ(dd->captionText->text(), "Halloween");
    EXPECT_EQ(changes, std::vector<int>{2});

    // The count of changes stays at 1, so closing by Escape reports no choice.
    Play(*eng, "1 tap 540 1360\n4 key Escape\n", 8);
    EXPECT_FALSE(dd->Open());
    EXPECT_EQ(back->backs, 0) << "Escape closed the list, not the screen";
    EXPECT_EQ(changes.size(), 1u);

    dd->SetValue(2);   // the same option: nothing to tell
    dd->SetValue(7);   // no such option: refused
    EXPECT_EQ(dd->value(), 2);
    EXPECT_EQ(changes.size(), 1u);
}
