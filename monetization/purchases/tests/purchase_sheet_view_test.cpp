// The purchase sheet as a player sees it: rendered off screen in portrait and landscape, read at
// known pixels, answered by scripted taps and Escape, in every shipped language, and opened by
// the house store for a real purchase. PNGs are saved in the test's temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Text.h"
#include "engine/gfx/UISystem.h"
#include "matchscreen/tests/Snapshot.h"
#include "monetization/purchases/PurchaseSheetView.h"
#include "platform/store/HouseStore.h"
#include "platform/store/tests/StoreTestKit.h"
#include "ui/localization/tests/InstallTable.h"

using platform::store::PurchaseSheetAnswer;
using platform::store::PurchaseSheetRequest;

namespace {

// The size every test in this fixture runs at. It sets the engine's screen, the snapshot's
// dimensions, the tolerance checks at the edges and the names of the saved pictures.
struct ScreenSize {
    int width, height;
};

// Takes corner 0 as the smallest x and y and corner 2 as the one opposite, so it holds only for
// objects that are not rotated. Corners (100, 200) and (500, 900) give x 100, y 200, width 400,
// height 700. The tests use the result directly as screen pixels for taps and samples.
engine::Rect WorldRect(engine::GameObject* go) {
    engine::Vector3 c[4];
    engine::RectTransform::Of(go)->GetWorldCorners(c);
    return {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
}

int Brightness(const std::array<int, 3>& p) { return (p[0] + p[1] + p[2]) / 3; }

// The tests compare the title and price word for word with the sheet's labels, so a change here
// must be made there too.
PurchaseSheetRequest Request() { return {"coins_medium", "Sack of coins", "4.99 EUR"}; }

class PurchaseSheetScreens : public ::testing::TestWithParam<ScreenSize> {
  protected:
    void SetUp() override {
        engine::Screen::Configure(GetParam().width, GetParam().height, 0);
        engine::UIScreen::Set(GetParam().width, GetParam().height, 0);
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/Localization/Localization_Child.csv");
        std::stringstream csv;
        csv << in.rdbuf();
        // Kept for the whole test so that the language test can install the same table again in
        // another language without reading the file.
        csv_ = csv.str();
        InstallTable(csv_, Language::English, false);
        // The hook is static but captures this fixture, so TearDown has to clear it before the
        // fixture goes.
        PurchaseSheet::OnShowing = [this](bool s) { showing.push_back(s); };
    }
    void TearDown() override {
        PurchaseSheet::OnShowing = nullptr;
        engine::ScriptedInput::Clear();
        // The UI system was installed into this engine, so it is taken out while the engine still
        // exists.
        engine::UISystem::Get().Uninstall();
        engine::UISystem::Get().SetRenderer(nullptr);
        eng.reset();
        engine::Screen::Reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }
    // Runs frames until `done` holds (the store's thread answers in its own time); false after
    // a minute without it.
    template <typename Pred>
    bool FramesUntil(Pred done) {
        // The limit is real time, not a number of frames, because the store's delays are real
        // seconds while frames may run far faster. A condition that already holds returns true
        // without running a frame.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            Frames(1);
        }
        return true;
    }
    void Script(const std::string& text) {
        std::vector<engine::ScriptedEvent> ev;
        std::string error;
        // A failed ASSERT leaves only this helper. The caller goes on running its frames, with the
        // failure recorded against the test.
        ASSERT_TRUE(engine::ScriptedInput::Parse(text, ev, error)) << error;
        engine::ScriptedInput::Set(ev);
    }
    // Scripted events name absolute frame numbers, so each script is written relative to the frame
    // count at that moment.
    long NextFrame() const { return static_cast<long>(engine::Time::FrameCount()) + 1; }
    // Taps the centre of an object with scripted input, over the next frames.
    void Tap(engine::GameObject* go) {
        // With the frame count at 10, the press is scripted for frame 11 and the release for 13.
        // The six frames run afterwards leave time for the release to be handled. A rect at x 100
        // with width 400 is tapped at x 300.
        const engine::Rect r = WorldRect(go);
        const long f = NextFrame();
        std::ostringstream s;
        s << f << " down " << r.x + r.width / 2 << " " << r.y + r.height / 2 << "\n"
          << f + 2 << " up " << r.x + r.width / 2 << " " << r.y + r.height / 2 << "\n";
        Script(s.str());
        Frames(6);
    }
    void Escape() {
        Script(std::to_string(NextFrame()) + " key Escape\n");
        Frames(3);
    }
    // Half a pixel of slack absorbs float rounding: on a screen 1080 wide a right edge at 1080.4
    // passes and one at 1080.6 fails.
    bool OnScreen(const engine::Rect& r) const {
        return r.x >= -0.5f && r.y >= -0.5f && r.x + r.width <= GetParam().width + 0.5f &&
               r.y + r.height <= GetParam().height + 0.5f;
    }
    // The size in the name keeps portrait and landscape from overwriting each other, as in
    // "purchase_sheet_1080x1920.png".
    std::string Name(const std::string& what) const {
        return what + "_" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png";
    }
    // Every label of the sheet translated, whole and inside its rect and the screen.
    void ExpectWholeTexts() {
        // The search covers the labels of the whole scene, not one sheet, so a sheet left open by
        // an earlier step would be checked as well.
        for (engine::Label* l : engine::FindObjectsOfType<engine::Label>()) {
            if (!l->gameObject()->ActiveInHierarchy()) continue;
            // Text keys are written in angle brackets, so a "<" still in the text means a key was
            // shown instead of its translation.
            EXPECT_EQ(l->text().find('<'), std::string::npos) << "untranslated: " << l->text();
            const engine::Rect r = l->rectTransform()->rect();
            // Line widths are compared with the label's own local rect, while the screen check
            // below uses world corners. A character that is not visible passes only if it is a
            // space or a line break.
            for (const engine::LineInfo& line : l->GetLayout().lines) EXPECT_LE(line.width, r.width + 0.5f) << l->text();
            for (const engine::CharInfo& c : l->GetLayout().characters)
                EXPECT_TRUE(c.visible || c.character == U' ' || c.character == U'\n') << l->text();
            EXPECT_TRUE(OnScreen(WorldRect(l->gameObject()))) << l->text();
        }
    }

    std::unique_ptr<engine::Engine> eng;
    std::string csv_;
    std::vector<bool> showing;
};

TEST_P(PurchaseSheetScreens, TheSheetShowsTheProductAndBuyAnswers) {
    // Empty until the sheet answers, which tells "no answer yet" apart from either answer.
    std::optional<PurchaseSheetAnswer> answer;
    PurchaseSheet* s = PurchaseSheet::Open(Request(), [&](PurchaseSheetAnswer a) { answer = a; });
    ASSERT_EQ(PurchaseSheet::Current(), s);
    Frames(3);
    engine::GameObject* panel = s->gameObject()->Find("Panel");
    ASSERT_NE(panel, nullptr);
    const engine::Rect p = WorldRect(panel);
    EXPECT_TRUE(OnScreen(p));
    // Above every other canvas.
    for (engine::Canvas* c : engine::FindObjectsOfType<engine::Canvas>())
        if (c->gameObject() != s->gameObject()) {
            EXPECT_LT(c->sortingOrder, PurchaseSheet::kSortingOrder);
        }
    EXPECT_GT(PurchaseSheet::kSortingOrder, 2000);  // the login dialog's

    Snapshot shot(GetParam().width, GetParam().height);
    shot.Render();
    shot.Save(Name("purchase_sheet"));
    // The veil darkens what is beside the sheet; the sheet is white; its header teal.
    if (p.x > 20) {
        // Samples halfway between the screen's left edge and the panel: a panel starting at x 100
        // is sampled at x 50. When that margin is 20 pixels or less, the strip between y 0 and the
        // panel is used instead.
        EXPECT_LT(Brightness(shot.At(p.x / 2, p.y + p.height / 2)), 40);
    } else {
        EXPECT_LT(Brightness(shot.At(GetParam().width / 2.f, p.y / 2)), 40);
    }
    const auto header = shot.At(s->gameObject()->Find("Panel/Header"), -WorldRect(panel).width / 2 + 300, -50);
    // Colours are judged by the gaps between channels, not by exact values, so small shading
    // changes pass. A header pixel of 20, 150, 160 passes, since 150 exceeds 100 and 160 exceeds
    // 80.
    EXPECT_GT(header[1], header[0] + 80);
    EXPECT_GT(header[2], header[0] + 60);
    EXPECT_GE(Brightness(shot.At(p.x + 30, p.y + p.height / 2)), 240);
    // Buy is green, Cancel white.
    engine::GameObject* buy = s->gameObject()->Find("Panel/BuyButton");
    engine::GameObject* cancel = s->gameObject()->Find("Panel/CancelButton");
    // Minus half the width plus 24 aims just inside the button's left edge, away from its middle.
    const auto buyPx = shot.At(buy, -WorldRect(buy).width / 2 + 24, 0);
    EXPECT_GT(buyPx[1], buyPx[0] + 60);
    EXPECT_GT(buyPx[1], buyPx[2] + 40);
    EXPECT_GE(Brightness(shot.At(cancel, -WorldRect(cancel).width / 2 + 24, 0)), 230);
    // The product's picture: its red box at the known spot left of the title.
    const auto box = shot.At(s->gameObject()->Find("Panel/Product/Picture"), -10, -20);
    EXPECT_GT(box[0], box[1] + 80);

    EXPECT_EQ(s->gameObject()->Find("Panel/Product/Title")->GetComponent<engine::Label>()->text(), "Sack of coins");
    EXPECT_EQ(s->gameObject()->Find("Panel/Product/Price")->GetComponent<engine::Label>()->text(), "4.99 EUR");
    EXPECT_EQ(s->gameObject()->Find("Panel/BuyButton/Text")->GetComponent<engine::Label>()->text(), "Buy");
    ExpectWholeTexts();

    Tap(buy);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, PurchaseSheetAnswer::Buy);
    // The current sheet is cleared as part of answering, but the object itself is only expected to
    // be gone two frames later.
    EXPECT_EQ(PurchaseSheet::Current(), nullptr);
    EXPECT_EQ(showing, (std::vector<bool>{true, false}));
    Frames(2);
    EXPECT_TRUE(engine::FindObjectsOfType<PurchaseSheet>().empty());
}

TEST_P(PurchaseSheetScreens, CancelEscapeAndTheVeil) {
    struct Case {
        const char* name;
        std::function<void(PurchaseSheet*)> act;
    };
    // Each way out runs on a sheet of its own and must end in the same result, including a sheet
    // destroyed with no answer given.
    const std::vector<Case> cases = {
        {"Cancel", [&](PurchaseSheet* s) { Tap(s->gameObject()->Find("Panel/CancelButton")); }},
        {"Escape", [&](PurchaseSheet*) { Escape(); }},
        {"a tap on the veil does nothing, then Escape",
         [&](PurchaseSheet*) {
             Script(std::to_string(NextFrame()) + " tap 4 4\n");
             Frames(4);
             // Proves that the veil's tap left the sheet open, so the Cancel counted afterwards
             // can only come from Escape.
             EXPECT_NE(PurchaseSheet::Current(), nullptr);
             Escape();
         }},
        {"gone unanswered", [&](PurchaseSheet* s) { engine::Destroy(s->gameObject()); Frames(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PurchaseSheetAnswer> answers;
        PurchaseSheet* s = PurchaseSheet::Open(Request(), [&](PurchaseSheetAnswer a) { answers.push_back(a); });
        Frames(2);
        c.act(s);
        // Comparing the whole list catches a second answer as well as a missing one.
        EXPECT_EQ(answers, std::vector<PurchaseSheetAnswer>{PurchaseSheetAnswer::Cancel});
        Frames(2);
        EXPECT_EQ(PurchaseSheet::Current(), nullptr);
    }
}

TEST_P(PurchaseSheetScreens, EveryLanguageFitsTheSheet) {
    for (Language language : {Language::English, Language::Spanish, Language::French, Language::German,
                              Language::Portuguese, Language::Russian}) {
        SCOPED_TRACE(static_cast<int>(language));
        // The table goes in before the sheet opens, so that its labels are filled in this
        // language.
        InstallTable(csv_, language, false);
        PurchaseSheet* s = PurchaseSheet::Open(Request(), [](PurchaseSheetAnswer) {});
        Frames(2);
        ExpectWholeTexts();
        const std::string buy = s->gameObject()->Find("Panel/BuyButton/Text")->GetComponent<engine::Label>()->text();
        if (language != Language::English) {
            // Catches a language that falls back to the English text, which the check for
            // untranslated keys would let through.
            EXPECT_NE(buy, "Buy");
        }
        if (language == Language::Russian) {
            EXPECT_EQ(buy, "Купить");
            Snapshot shot(GetParam().width, GetParam().height);
            shot.Render();
            shot.Save(Name("purchase_sheet_ru"));
        }
        // Closes this sheet before the next language opens its own.
        s->Cancel();
        Frames(2);
    }
}

// The house store opens this sheet for a purchase; Buy on it hands back a signed receipt, Escape
// cancels it.
TEST_P(PurchaseSheetScreens, TheHouseStoreBuysThroughTheSheet) {
    // The process id and the width keep parallel runs and the two sizes out of each other's
    // folder.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("purchase_sheet_store_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam().width));
    std::filesystem::remove_all(dir);
    platform::store::HouseStore::Options o;
    o.folder = dir;
    // The delays are short but real, so the test waits with FramesUntil, not a fixed number of
    // frames. Price and currency are separate here and must reach the sheet joined as "4.99 EUR".
    o.catalogue = nlohmann::json::parse(R"({"initialize": {"delaySeconds": 0.2}, "purchaseDelaySeconds": 0.3,
      "products": [{"id": "coins_medium", "title": "Sack of coins", "price": "4.99", "currency": "EUR"}]})");
    auto store = std::make_shared<platform::store::HouseStore>(o);
    store->SetSheet(std::make_shared<PurchaseSheetView>());
    storetest::RecordingListener l;
    store->Initialize(&l, {{"coins_medium", platform::store::ProductType::Consumable}});
    ASSERT_TRUE(FramesUntil([&] { return l.initialized == 1; }));

    l.controller->InitiatePurchase("coins_medium");
    // Read with no frame in between: the sheet has to be open by the time InitiatePurchase
    // returns.
    PurchaseSheet* s = PurchaseSheet::Current();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Request().priceText, "4.99 EUR");
    Frames(2);
    Tap(s->gameObject()->Find("Panel/BuyButton"));
    ASSERT_TRUE(FramesUntil([&] { return !l.processed.empty(); }));
    ASSERT_EQ(l.processed.size(), 1u);
    // Checks the receipt against the public key of the same store that issued it.
    EXPECT_TRUE(storetest::ReadReceipt(l.processed[0].receipt, store->PublicKeyPem()));

    l.controller->InitiatePurchase("coins_medium");
    ASSERT_NE(PurchaseSheet::Current(), nullptr);
    Frames(2);
    Escape();
    ASSERT_TRUE(FramesUntil([&] { return !l.failed.empty(); }));
    ASSERT_EQ(l.failed.size(), 1u);
    EXPECT_EQ(l.failed[0].second, static_cast<int>(platform::store::PurchaseFailureReason::UserCancelled));
    // Checked last so that it covers the start, the completed purchase and the cancelled one.
    EXPECT_EQ(l.offMainThread, 0);
    // The test lets go of the store before deleting the folder it works in, and while the listener
    // it was given still exists.
    store.reset();
    std::filesystem::remove_all(dir);
}

// The generator gives names such as "1080x1920", which must be unique and may hold no punctuation.
// A new size should also have its own width, since the store test's folder name uses the width
// alone.
INSTANTIATE_TEST_SUITE_P(Sizes, PurchaseSheetScreens, ::testing::Values(ScreenSize{1080, 1920}, ScreenSize{1920, 1080}),
                         [](const auto& info) { return std::to_string(info.param.width) + "x" + std::to_string(info.param.height); });

}  // namespace
