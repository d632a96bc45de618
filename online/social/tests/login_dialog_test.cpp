// The login dialog as a player sees it: rendered off screen in portrait and landscape, read at
// known pixels, answered by scripted taps and Escape; PNGs saved in the test's temporary folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Text.h"
#include "engine/gfx/UISystem.h"
#include "matchscreen/tests/Snapshot.h"
#include "online/social/LoginDialog.h"
#include "ui/localization/tests/InstallTable.h"

using platform::social::LoginDialogAnswer;
using platform::social::LoginDialogRequest;

namespace {

struct ScreenSize {
    int width, height;
};

// Corners 0 and 2 are diagonally opposite, the lowest and the highest, so their difference gives
// the width and height.
engine::Rect WorldRect(engine::GameObject* go) {
    engine::Vector3 c[4];
    engine::RectTransform::Of(go)->GetWorldCorners(c);
    return {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
}

int Brightness(const std::array<int, 3>& p) { return (p[0] + p[1] + p[2]) / 3; }

// Four permissions and three accounts, so the sheet has four account rows: Account0 to Account2
// from this list and Account3 for the new account.
LoginDialogRequest Request() {
    return {"Match Duel",
            {"public_profile", "email", "user_location", "user_hometown"},
            {{"1000001", "Clara Ruiz", "bot_lucia"}, {"1000002", "Tomas Weber", "bot_jonas"}, {"1000003", "Nadia Petrova", ""}}};
}

// Runs each test once per screen size. The size is configured before the engine is made, and the
// real localization table is installed, so the layout is measured with the game's own texts.
class LoginDialogScreens : public ::testing::TestWithParam<ScreenSize> {
  protected:
    void SetUp() override {
        engine::Screen::Configure(GetParam().width, GetParam().height, 0);
        engine::UIScreen::Set(GetParam().width, GetParam().height, 0);
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/Localization/Localization_Child.csv");
        std::stringstream csv;
        csv << in.rdbuf();
        // The table's text is kept so that a test can install another language without reading the
        // file again.
        csv_ = csv.str();
        InstallTable(csv_, Language::English, false);
        LoginDialog::OnShowing = [this](bool s) { showing.push_back(s); };
    }
    void TearDown() override {
        // OnShowing is static and its lambda captures this fixture, so it must be cleared before
        // the fixture goes away.
        LoginDialog::OnShowing = nullptr;
        engine::ScriptedInput::Clear();
        engine::UISystem::Get().Uninstall();
        engine::UISystem::Get().SetRenderer(nullptr);
        eng.reset();
        engine::Screen::Reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }
    // Taps the centre of an object with scripted input, over the next frames.
    void Tap(engine::GameObject* go) {
        const engine::Rect r = WorldRect(go);
        // Events are stamped with frame numbers, so the tap has to lie ahead. At frame 10 it
        // presses at 11 and releases at 13, and the six frames run below cover both.
        const long f = static_cast<long>(engine::Time::FrameCount()) + 1;
        std::ostringstream s;
        s << f << " down " << r.x + r.width / 2 << " " << r.y + r.height / 2 << "\n"
          << f + 2 << " up " << r.x + r.width / 2 << " " << r.y + r.height / 2 << "\n";
        std::vector<engine::ScriptedEvent> ev;
        std::string error;
        // A failed assertion here leaves only Tap; the calling test goes on.
        ASSERT_TRUE(engine::ScriptedInput::Parse(s.str(), ev, error)) << error;
        engine::ScriptedInput::Set(ev);
        Frames(6);
    }
    void Key(const char* name) {
        // The key falls in a later frame than the sheet's opening, which Update requires before it
        // accepts Escape.
        const long f = static_cast<long>(engine::Time::FrameCount()) + 1;
        std::vector<engine::ScriptedEvent> ev;
        std::string error;
        ASSERT_TRUE(engine::ScriptedInput::Parse(std::to_string(f) + " key " + name + "\n", ev, error)) << error;
        engine::ScriptedInput::Set(ev);
        Frames(3);
    }
    bool OnScreen(const engine::Rect& r) const {
        // Half a unit of slack on each side absorbs rounding in the layout.
        return r.x >= -0.5f && r.y >= -0.5f && r.x + r.width <= GetParam().width + 0.5f &&
               r.y + r.height <= GetParam().height + 0.5f;
    }
    std::string Name(const std::string& what) const {
        return what + "_" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png";
    }

    std::unique_ptr<engine::Engine> eng;
    std::string csv_;
    std::vector<bool> showing;
};

}  // namespace

// Follows one sheet from opening to answer: first its pixels and texts with the default choice,
// then a tap on the third account, then Allow. The order matters, because the colour checks on the
// first two rows expect row 0 to be still selected.
TEST_P(LoginDialogScreens, TheSheetShowsTheRequestAndTapsChooseAndAllow) {
    std::optional<LoginDialogAnswer> answer;
    LoginDialog* d = LoginDialog::Open(Request(), [&](LoginDialogAnswer a) { answer = a; });
    ASSERT_EQ(LoginDialog::Current(), d);
    // Lets the layout settle before rectangles and pixels are read.
    Frames(3);
    engine::GameObject* panel = d->gameObject()->Find("Panel");
    ASSERT_NE(panel, nullptr);
    const engine::Rect p = WorldRect(panel);
    EXPECT_TRUE(OnScreen(p));
    ASSERT_EQ(d->Rows(), 4u);  // three accounts and a new one

    Snapshot shot(GetParam().width, GetParam().height);
    shot.Render();
    shot.Save(Name("social_login"));
    // The veil darkens what is beside the sheet; the sheet is white; the header blue.
    if (p.x > 20) {
        EXPECT_LT(Brightness(shot.At(p.x / 2, p.y + p.height / 2)), 40);
    } else {
        EXPECT_LT(Brightness(shot.At(GetParam().width / 2.f, p.y / 2)), 40);
    }
    const auto header = shot.At(d->gameObject()->Find("Panel/Header"), 0, -60);
    EXPECT_GT(header[2], header[0] + 80);
    const auto sheet = shot.At(p.x + 24, p.y + p.height / 2);
    EXPECT_GE(Brightness(sheet), 240);
    // Allow is blue, Cancel white-ish with blue text.
    engine::GameObject* allow = d->gameObject()->Find("Panel/AllowButton");
    engine::GameObject* cancel = d->gameObject()->Find("Panel/CancelButton");
    // Reads 20 in from the button's left edge, clear of the centred label, so the text's colour
    // does not disturb the result.
    const auto allowPx = shot.At(allow, -WorldRect(allow).width / 2 + 20, 0);
    EXPECT_GT(allowPx[2], 180);
    EXPECT_LT(allowPx[0], 130);
    EXPECT_GE(Brightness(shot.At(cancel, -WorldRect(cancel).width / 2 + 20, 0)), 230);
    // The first row is chosen: its fill is pale blue, the second's pale grey.
    const auto first = shot.At(d->gameObject()->Find("Panel/Account0"), WorldRect(panel).width / 2 - 80, 0);
    const auto second = shot.At(d->gameObject()->Find("Panel/Account1"), WorldRect(panel).width / 2 - 80, 0);
    // Blue minus red measures the tint and not the brightness, so a pale blue fill stands out from
    // a pale grey one.
    EXPECT_GT(first[2] - first[0], second[2] - second[0] + 8);

    // Every text of the sheet is whole: no character cut off.
    for (engine::Label* l : engine::FindObjectsOfType<engine::Label>()) {
        for (const engine::CharInfo& c : l->GetLayout().characters)
            EXPECT_TRUE(c.visible || c.character == U' ' || c.character == U'\n') << l->text();
        EXPECT_TRUE(OnScreen(WorldRect(l->gameObject()))) << l->text();
    }

    // The game's name asks.
    engine::Label* asks = d->gameObject()->Find("Panel/Asks")->GetComponent<engine::Label>();
    // The name from the request has replaced the {0} of the translated text.
    EXPECT_EQ(asks->text(), "Match Duel would like to access:");

    Tap(d->gameObject()->Find("Panel/Account2"));
    EXPECT_EQ(d->Selected(), 2u);
    // The snapshot still holds the pixels from before the tap, so it has to be rendered again.
    shot.Render();
    const auto third = shot.At(d->gameObject()->Find("Panel/Account2"), WorldRect(panel).width / 2 - 80, 0);
    EXPECT_GT(third[2] - third[0], 8);
    Tap(allow);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->allowed);
    EXPECT_EQ(answer->accountId, "1000003");
    EXPECT_EQ(LoginDialog::Current(), nullptr);
    // Exactly one notice for opening and one for closing: the later destruction must not add a
    // second false.
    EXPECT_EQ(showing, (std::vector<bool>{true, false}));
    Frames(2);
    EXPECT_TRUE(engine::FindObjectsOfType<LoginDialog>().empty());
}

TEST_P(LoginDialogScreens, CancelEscapeAndTheNewAccountRow) {
    // Each case is one way to end a sheet, with the answer it must give. The account is empty in
    // all four, so only the allowed flag separates the new account from the cancels.
    struct Case {
        const char* name;
        std::function<void(LoginDialog*)> act;
        bool allowed;
        std::string account;
    };
    const std::vector<Case> cases = {
        {"Cancel", [&](LoginDialog* d) { Tap(d->gameObject()->Find("Panel/CancelButton")); }, false, ""},
        {"Escape", [&](LoginDialog*) { Key("Escape"); }, false, ""},
        {"a new test account", [&](LoginDialog* d) {
             // Row 3 comes after the three listed accounts, so it is the new account.
             Tap(d->gameObject()->Find("Panel/Account3"));
             Tap(d->gameObject()->Find("Panel/AllowButton"));
         }, true, ""},
        {"a tap on the veil does nothing, then Escape", [&](LoginDialog*) {
             const long f = static_cast<long>(engine::Time::FrameCount()) + 1;
             std::vector<engine::ScriptedEvent> ev;
             std::string error;
             engine::ScriptedInput::Parse(std::to_string(f) + " tap 4 4\n", ev, error);
             engine::ScriptedInput::Set(ev);
             Frames(4);
             // The tap near the screen's corner must leave the sheet open; otherwise the Escape
             // that follows would have nothing to cancel.
             EXPECT_NE(LoginDialog::Current(), nullptr);
             Key("Escape");
         }, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LoginDialogAnswer> answer;
        // Counted separately, because the optional would hide a second answer by overwriting the
        // first.
        int answers = 0;
        LoginDialog* d = LoginDialog::Open(Request(), [&](LoginDialogAnswer a) {
            answer = a;
            ++answers;
        });
        Frames(2);
        c.act(d);
        // Has to stop the test on failure, since the lines below read the optional's value.
        ASSERT_TRUE(answer);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer->allowed, c.allowed);
        EXPECT_EQ(answer->accountId, c.account);
        Frames(2);
        EXPECT_EQ(LoginDialog::Current(), nullptr);
    }
}

TEST_P(LoginDialogScreens, EveryLanguageFitsTheSheet) {
    for (Language language : {Language::English, Language::Spanish, Language::French, Language::German,
                              Language::Portuguese, Language::Russian}) {
        SCOPED_TRACE(static_cast<int>(language));
        // The table must be installed before Open, because the sheet's texts are looked up while
        // it is built.
        InstallTable(csv_, language, false);
        LoginDialog* d = LoginDialog::Open(Request(), [](LoginDialogAnswer) {});
        Frames(2);
        for (engine::Label* l : engine::FindObjectsOfType<engine::Label>()) {
            if (!l->gameObject()->ActiveInHierarchy()) continue;
            // A key missing from the table comes back as the key itself, angle brackets included,
            // so a '<' reveals a text without a translation.
            EXPECT_EQ(l->text().find('<'), std::string::npos) << "untranslated: " << l->text();
            const engine::Rect r = l->rectTransform()->rect();
            for (const engine::LineInfo& line : l->GetLayout().lines) EXPECT_LE(line.width, r.width + 0.5f) << l->text();
            for (const engine::CharInfo& c : l->GetLayout().characters)
                EXPECT_TRUE(c.visible || c.character == U' ' || c.character == U'\n') << l->text();
        }
        // The new account's name stays clear of its plus sign.
        const engine::Rect name = WorldRect(d->gameObject()->Find("Panel/Account3/Name"));
        const engine::Rect plus = WorldRect(d->gameObject()->Find("Panel/Account3/Plus"));
        // In the sheet's own units the row is 860 wide. The name's box ends 280 right of its
        // centre and the plus sign begins at 335, which leaves a gap of 55.
        EXPECT_LE(name.x + name.width, plus.x);
        if (language == Language::Russian) {
            Snapshot shot(GetParam().width, GetParam().height);
            shot.Render();
            shot.Save(Name("social_login_ru"));
        }
        // Closes this language's sheet and lets its objects go, so the next round's search finds
        // only the labels of the new one.
        d->Cancel();
        Frames(2);
    }
}

// Gives every test a portrait and a landscape run, named after the size, such as "1080x1920".
INSTANTIATE_TEST_SUITE_P(Sizes, LoginDialogScreens, ::testing::Values(ScreenSize{1080, 1920}, ScreenSize{1920, 1080}),
                         [](const auto& info) { return std::to_string(info.param.width) + "x" + std::to_string(info.param.height); });
