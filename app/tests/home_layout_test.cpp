// The home screens in the real game, headless, fitted to every shipped language and to a
// landscape screen: no text cut off, nothing off screen, no home buttons overlapping.
#include "app/tests/HomeFixture.h"

#include <algorithm>
#include <cmath>

#include "menus/AvatarPopUp.h"
#include "menus/SettingsPopUp.h"
#include "menus/SettingsMenuPanel.h"
#include "ui/localization/Localization.h"
#include "engine/gfx/RectTransform.h"
#include "ui/widgets/TButton.h"
#include "ui/popups/PopUps.h"

namespace {

using namespace hometest;

// The routine given to OnHome runs inside Run and only gathers findings; the verdict comes after
// Run returns. One run therefore reports the faults of several languages together instead of
// stopping at the first.
TEST_F(HomeScripted, EveryShippedLanguageFitsTheHomeScreensAndOpensTheCarouselOnIt) {
    // German first: the pop-ups' first openings are in another language than English.
    const Language languages[] = {Language::German,     Language::Spanish, Language::French,
                                  Language::Portuguese, Language::Russian, Language::English};
    std::vector<std::string> overflow, uncentred;
    Returning(3, 4, [](Profile& p) {
        p.User->UnlockedAvatars() = {"Dog001", "Dog002", "Dog003"};
        // The connect button and its coins text are shown too.
        SignInServices::Install(std::make_shared<ScriptedSignIn>());
    });
    OnHome([&](MenuController* m) -> engine::Routine {
        co_await Frames(30);
        for (Language lang : languages) {
            Localization::ChangeLanguage(lang);
            // Findings begin with the numeric value of the Language enum, which tells which pass
            // of the loop they came from.
            const std::string tag = std::to_string(static_cast<int>(lang)) + " ";
            co_await Frames(2);
            for (const auto& o : Overflowing()) overflow.push_back(tag + "home " + o);
            m->ShowSettings();
            co_await Frames(30);
            for (const auto& o : Overflowing()) overflow.push_back(tag + "side menu " + o);
            m->settingsMenuPanel->CloseSettings();
            co_await Frames(20);
            PopUp_Template::ShowAdvancedPopUp(PopUp::SETTINGS_ADV_POPUP);
            co_await Frames(40);
            for (const auto& o : Overflowing()) overflow.push_back(tag + "settings " + o);
            // The carousel opens on the current language, drawn selected.
            if (auto* c = engine::FindObjectOfType<SettingsPanelController>()) {
                auto* view = engine::RectTransform::Of(c->lang_scrollRect->gameObject());
                // Left empty so that a carousel without slates is reported too: an empty optional
                // never equals lang.
                std::optional<Language> nearest;
                float best = 1e9f;
                for (auto& [l, slate] : c->lang_Dict) {
                    const float dx = std::fabs(engine::RectTransform::Of(slate->gameObject())->position().x - view->position().x);
                    if (dx < best) best = dx, nearest = l;
                    // The two sides differ both when the current language's slate is not drawn
                    // selected and when another slate is, so exactly one slate may have its
                    // ActiveGO on.
                    if ((l == lang) != slate->ActiveGO->ActiveSelf()) uncentred.push_back(tag + "drawn");
                }
                // The right slate must be the nearest to the middle of the view and also close to
                // it: 12 units away passes, 45 is reported even if no other slate is nearer.
                if (nearest != lang || best > 30) uncentred.push_back(tag + "centred " + std::to_string(best));
            }
            if (auto* c = engine::FindObjectOfType<SettingsPanelController>()) c->ClosePopUp();
            co_await Frames(40);
            m->ShowAvatarPopUp();
            co_await Frames(40);
            for (const auto& o : Overflowing()) overflow.push_back(tag + "chooser " + o);
            if (auto* a = engine::FindObjectOfType<AvatarPopUp>()) a->ClosePopUp();
            co_await Frames(40);
        }
        Localization::ChangeLanguage(Language::English);
    });
    // The routine waits 30 + 6 × 212 = 1302 frames in all, and the count must also cover the time
    // before the home screen opens. Another language adds 212 frames, so raise this number along
    // with the list or the waits.
    ASSERT_EQ(Run({"--frames", "1400"}), 0);
    EXPECT_TRUE(overflow.empty()) << ::testing::PrintToString(overflow);
    EXPECT_TRUE(uncentred.empty()) << ::testing::PrintToString(uncentred);
}

// Runs routines of a test across scene changes.
class RoutineHost : public engine::ComponentT<RoutineHost> {};

// Edges in the same units as the screen size. OnScreen fills it with x0 <= x1 and y0 <= y1, which
// the bounds and overlap tests rely on.
struct ScreenRect {
    std::string name;
    float x0, y0, x1, y1;
};
// Transforms two opposite corners and sorts them, so a mirrored object (negative scale) still gets
// ordered edges. Two corners describe the whole box only for objects that are upright or turned by
// quarter turns.
ScreenRect OnScreen(engine::GameObject* go) {
    auto* rt = engine::RectTransform::Of(go);
    const engine::Rect r = rt->rect();
    const auto a = rt->TransformPoint({r.x, r.y, 0});
    const auto b = rt->TransformPoint({r.x + r.width, r.y + r.height, 0});
    return {go->Name(), std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Active buttons and texts that reach beyond a w×h screen, and home-screen buttons that overlap.
std::vector<std::string> LayoutFaults(float w, float h) {
    std::vector<std::string> out;
    std::vector<engine::GameObject*> shown;
    for (TButton* b : engine::FindObjectsOfType<TButton>()) shown.push_back(b->gameObject());
    for (engine::Label* l : engine::FindObjectsOfType<engine::Label>())
        if (!l->text().empty()) shown.push_back(l->gameObject());
    std::vector<ScreenRect> homeButtons;
    for (engine::GameObject* go : shown) {
        if (!go->ActiveInHierarchy()) continue;
        // Full-screen shades are buttons too; they cover the screen exactly.
        const ScreenRect r = OnScreen(go);
        // One unit of slack absorbs rounding: on a 1920 wide screen a right edge at 1920.6 passes
        // and one at 1922 is reported.
        if (r.x0 < -1 || r.y0 < -1 || r.x1 > w + 1 || r.y1 > h + 1) out.push_back("off screen: " + r.name);
        // Only buttons under MenuCanvas are compared with each other. The width limit (1728 of
        // 1920) leaves out the full-screen shades, which would overlap everything, and a button
        // placed directly inside another is left out because it lies on its parent by design.
        if (go->GetComponent<TButton>() && go->Root()->Name() == "MenuCanvas" && r.x1 - r.x0 < w * 0.9f &&
            !go->Parent()->GetComponent<TButton>())
            homeButtons.push_back(r);
    }
    for (std::size_t i = 0; i < homeButtons.size(); ++i)
        for (std::size_t j = i + 1; j < homeButtons.size(); ++j) {
            const ScreenRect &a = homeButtons[i], &b = homeButtons[j];
            // Strict comparisons: buttons that merely share an edge, one ending at x = 100 and the
            // next starting there, do not overlap.
            if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) out.push_back("overlap: " + a.name + " " + b.name);
        }
    return out;
}

// Chooser cell `n` on the landscape screen (the portrait layout scaled by 1080/1920 about the
// centre), counted from the bottom.
std::pair<int, int> LandscapeCell(int n, int dx, int dy) {
    // dx and dy are portrait offsets, added before scaling. With k = 0.5625, the portrait centre
    // (540, 960) lands on (960, 540), and an offset of -60, -65 becomes about 34 left and 37 down.
    const auto [x, y] = ChooserCell(n);
    const float k = 1080.0f / 1920.0f;
    return {static_cast<int>(960 + (x + dx - 540) * k), static_cast<int>(540 + (y + dy - 960) * k)};
}

TEST_F(HomeScripted, EveryHomeScreenFitsALandscapeScreen) {
    // Landscape taps: the side menu button, its settings button (below the roulette button), the
    // settings' close button, then the avatar; the older panel's open button in its own scene.
    const std::string script = "300 tap 1864 928\n360 tap 197 757\n460 tap 1213 802\n540 tap 960 607\n";
    // Each step is a separate run, and its frame count decides how much of the script is played:
    // 290 ends before the first tap, 340 after one, 440 after two and 620 after all four.
    struct Step {
        const char* name;
        int frames;
        const char* scene;
    } steps[] = {{"home", 290, ""}, {"side menu", 340, ""}, {"settings", 440, ""}, {"chooser", 620, ""},
                 {"older settings", 250, "SettingsManagerTest"}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        std::filesystem::remove_all(dir.Path() / "data");
        // Done before anything new is registered: handlers below hold references to this step's
        // faults and checked, so they must not outlive the step.
        for (auto& t : tokens) t();
        tokens.clear();
        std::vector<std::string> faults;
        // Tells a clean layout from a check that never ran, since faults is empty in both cases.
        bool checked = false;
        Returning(3, 4, [](Profile& p) {
            p.User->UnlockedAvatars() = {"Dog001", "Dog002", "Dog003"};
            // The two volumes lie on either side of the switch point, so the settings step can
            // expect a green sound switch and a grey music switch.
            p.Settings.MasterSoundVolume(0.5f);
            p.Settings.MasterMusicVolume(0.49f);
            // The side menu laid out without a sign-in service (no connect button above settings).
            SignInServices::Install(nullptr);
        });
        // Checked two frames before the run ends (the older panel's scene has no home screen).
        const int at = st.frames - 2;
        // The captures live in this lambda object, not in the suspended routine, so check has to
        // stay in scope until Run has returned.
        auto check = [&faults, &checked, at]() -> engine::Routine {
            while (Frame() < at) co_await engine::NextFrame();
            faults = LayoutFaults(1920, 1080);
            checked = true;
        };
        if (*st.scene)
            Listen<GEvent_GF_SceneChange>([&](GEvent_GF_SceneChange&) {
                if (checked) return;
                auto* host = engine::GameObject::Create("LayoutCheck");
                engine::DontDestroyOnLoad(host);
                host->AddComponent<RoutineHost>()->StartCoroutine(check());
            });
        else
            OnHome([&](MenuController*) { return check(); });
        std::vector<std::string> args{"--frames", std::to_string(st.frames), "--screen", "1920x1080", "--screenshot", Shot()};
        if (*st.scene) {
            args.push_back("--scene");
            args.push_back(st.scene);
        }
        ASSERT_EQ(Run(args, *st.scene ? "200 tap 960 146\n" : script), 0);
        Keep(std::string("landscape_") + st.name);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        const nlohmann::json dump = Dump();
        const gametest::Shot shot(Shot());
        // The pixel positions below hold for this size only, hence a fatal assertion.
        ASSERT_EQ(shot.Width(), 1920);
        ASSERT_EQ(shot.Height(), 1080);
        const std::string what = st.name;
        if (what == "home") {
            EXPECT_TRUE(One(dump, "MenuController")["queueDone"]);
            const Pixel play = shot.AtUp(960, 247);
            EXPECT_GT(play.g, play.r + 40);
            EXPECT_GT(play.g, play.b + 40);
        } else if (what == "side menu") {
            EXPECT_TRUE(One(dump, "SettingsMenuPanel")["shown"]);
            const Pixel drawer = shot.AtUp(60, 400);
            EXPECT_GT(drawer.b, drawer.r);
            EXPECT_GT(drawer.r, drawer.g);
        } else if (what == "settings") {
            EXPECT_TRUE(One(dump, "SettingsPanelController")["active"]);
            const Pixel sound = shot.AtUp(1117, 672), music = shot.AtUp(1117, 588);
            EXPECT_GT(sound.g, sound.r + 40);
            EXPECT_TRUE(Greyish(music));
        } else if (what == "chooser") {
            EXPECT_EQ(One(dump, "AvatarPopUp")["title"], "Choose your dog\n3/20");
            // Starts at 1 because cell 0 is the chosen avatar and has the gold tag where the
            // others show their background. Cells 1 and 2 are unlocked and purple, 3 to 19 locked
            // and grey.
            for (int n = 1; n < 20; ++n) {
                SCOPED_TRACE(n);
                const auto [x, y] = LandscapeCell(n, -60, -65);
                const Pixel p = shot.AtUp(x, y);
                if (n < 3) {
                    EXPECT_GT(p.b, p.g + 40);
                } else {
                    EXPECT_TRUE(Greyish(p)) << p.r << "," << p.g << "," << p.b;
                }
            }
        } else {
            EXPECT_TRUE(One(dump, "SettingsManager")["open"]);
            const Pixel track = shot.AtUp(1125, 714);  // the sound switch, on
            EXPECT_GT(track.g, track.r + 40);
        }
    }
}

}  // namespace
