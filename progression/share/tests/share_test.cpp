/*
 * Tests sharing from the game's entry points down to the request that reaches the share sheet. A
 * recording sheet stands in for the real one, and the texts come from a small table. The fixture
 * writes share events and quest validations into one list, so a test can check their order as well
 * as their presence. Screenshot tests must run an engine frame before the request and the picture
 * file exist. The last test installs the real sheet and drives it through the clipboard hook and a
 * scripted key.
 */
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/sdl/SdlBackend.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/links/Linker.h"
#include "platform/share/NativeShare.h"
#include "progression/share/Share.h"
#include "progression/share/ShareSheetView.h"
#include "ui/localization/tests/InstallTable.h"

using platform::share::RecordingShareSheet;
using platform::share::ShareSheet;

namespace {

const char* kTable =
    "KEY,EN,ES\n"
    "<GAME_NAME>,Match Duel,Duelo\n"
    "<SHARE_TEXT>,Play #1# with me: #2#,Juega a #1#: #2#\n"
    "<SHARE_TEXT_SS>,Look: #1#,Mira: #1#\n"
    "<SHARE_SHEET_TITLE>,Share,Compartir\n"
    "<SHARE_COPY>,Copy,Copiar\n"
    "<SHARE_EMAIL>,E-mail,Correo\n"
    "<SHARE_CLOSE>,Close,Cerrar\n"
    "<SHARE_COPIED>,Copied,Copiado\n"
    "<SHARE_COPY_FAILED>,No clipboard,Sin portapapeles\n";

class ShareTest : public ::testing::Test {
  protected:
    // The pixel checks depend on this 108 x 192 screen: the green band drawn from row 172 for 20
    // rows ends exactly at the bottom edge.
    void SetUp() override {
        engine::Screen::Configure(108, 192, 0);
        engine::Application::SetTemporaryCachePath(dir.Path() / "cache");
        InstallTable(kTable, Language::English, false);
        ShareSheet::Install(sheet);
        GEvent_Share::RegisterListener(
            [this](GEvent_Share& e) {
                // The "+shot" suffix tells a screenshot share from a text share, so one list
                // serves both kinds.
                order.push_back(std::string(e.HasScreenshot ? "event+shot" : "event") + ":" + e.Description);
                sheetsAtEvent = sheet->requests.size();
            },
            this);
        // Writes to the same list as the event listener; two separate lists could not show which
        // came first.
        ShareServices::Get().ValidateQuests = [this](const std::string& kind) { order.push_back("validate " + kind); };
        host = engine::GameObject::Create("Host");
    }
    // These hooks are static and capture the fixture or a test's locals, so they have to go before
    // the next test builds a new fixture.
    void TearDown() override {
        GEvent_Share::UnregisterListener(this);
        ShareServices::Reset();
        ShareSheet::Install(nullptr);
        ShareSheetPanel::Clipboard = nullptr;
        Localization::ResetStaticState();
        engine::Screen::Reset();
    }
    // A test that skips this runs without the links component, which is the fallback case.
    void AddLinks(const std::string& url) {
        auto* links = host->AddComponent<Linker_Template>();
        LinkerSettings s;
        s.AndroidBrowserURL = url;
        links->Initialize(s);
    }
    std::filesystem::path Shot() const { return dir.Path() / "cache" / "share.png"; }

    // Members are destroyed in reverse order, so being declared first keeps the folder in place
    // until the engine is gone.
    TempDir dir;
    engine::Engine eng;
    std::shared_ptr<RecordingShareSheet> sheet = std::make_shared<RecordingShareSheet>();
    std::vector<std::string> order;
    size_t sheetsAtEvent = 0;
    engine::GameObject* host = nullptr;
};

TEST_F(ShareTest, TheTextShareOpensTheSheetThenAnnouncesItselfThenCountsForTheQuests) {
    AddLinks("https://store.example.org/duel");
    Share::DoShareTEXT();
    ASSERT_EQ(sheet->requests.size(), 1u);
    const auto& r = sheet->requests[0];
    EXPECT_EQ(r.subject, "Match Duel");
    EXPECT_EQ(r.title, "Match Duel");
    EXPECT_EQ(r.text, "Play Match Duel with me: https://store.example.org/duel");
    EXPECT_TRUE(r.files.empty());
    // The event comes before the quest validation here; the screenshot share has them the other
    // way round.
    EXPECT_EQ(order, (std::vector<std::string>{"event:Share ocurred", "validate SHARE"}));
    EXPECT_EQ(sheetsAtEvent, 1u);  // the sheet was open when the event fired
}

// The two shares treat a missing link differently: the text share puts a fixed sentence in its
// place, while the caption leaves #1# empty, so "Look: #1#" ends as "Look: ".
TEST_F(ShareTest, WithoutTheLinksModuleTheTextSaysSoAndTheCaptionHasNoLink) {
    Share::DoShareTEXT();
    ASSERT_EQ(sheet->requests.size(), 1u);
    EXPECT_EQ(sheet->requests[0].text, "Play Match Duel with me: This link is BAD!");
    // The text share above worked without this component, but the screenshot share needs it.
    host->AddComponent<Share>();
    Share::DoShareWithSCREENSHOT();
    eng.RunFrame();
    ASSERT_EQ(sheet->requests.size(), 2u);
    EXPECT_EQ(sheet->requests[1].text, "Look: ");
}

TEST_F(ShareTest, TheScreenshotShareValidatesFirstAnnouncesAtOnceAndSharesThePictureAtTheFramesEnd) {
    AddLinks("https://store.example.org/duel");
    auto* share = host->AddComponent<Share>();
    engine::GameObject* buttons = engine::GameObject::Create("Buttons");
    engine::GameObject* watermark = engine::GameObject::Create("Watermark");
    watermark->SetActive(false);
    // The frame's picture: red with a green band along the bottom 20 rows.
    bool buttonsDrawn = true, watermarkDrawn = false;
    // Draws a known picture and notes which objects are active at that moment. Checking only
    // before and after the frame would not show what the capture could see.
    eng.AddPhaseHook(engine::FramePhase::Render, [&] {
        SDL_Renderer* r = engine::sdl::CurrentRenderer();
        SDL_SetRenderDrawColor(r, 200, 40, 60, 255);
        SDL_RenderClear(r);
        SDL_SetRenderDrawColor(r, 10, 220, 30, 255);
        SDL_Rect band{0, 172, 108, 20};
        SDL_RenderFillRect(r, &band);
        buttonsDrawn = buttons->ActiveSelf();
        watermarkDrawn = watermark->ActiveSelf();
    });
    Share::DoShareWithSCREENSHOT();
    EXPECT_EQ(order, (std::vector<std::string>{"validate SHARE", "event+shot:Share ocurred"}));
    // Only the announcement is immediate: no request and no file exist until a frame has run.
    EXPECT_TRUE(sheet->requests.empty());
    EXPECT_FALSE(std::filesystem::exists(Shot()));

    std::vector<engine::GameObject*> hide{buttons}, show{watermark};
    sheet->requests.clear();
    // Queued in the same frame as the whole-screen share above, so one frame must deliver both
    // requests, in the order they were asked for.
    share->ShareScreenshot(&hide, &show, "S", "T", "caption", 40, 10, 0, 0);  // the bottom left corner
    EXPECT_FALSE(buttons->ActiveSelf());
    EXPECT_TRUE(watermark->ActiveSelf());
    eng.RunFrame();
    EXPECT_FALSE(buttonsDrawn);
    EXPECT_TRUE(watermarkDrawn);
    EXPECT_TRUE(buttons->ActiveSelf());  // back as they were
    EXPECT_FALSE(watermark->ActiveSelf());
    ASSERT_EQ(sheet->requests.size(), 2u);  // the whole screen's, then the corner's
    const auto& whole = sheet->requests[0];
    EXPECT_EQ(whole.subject, "Match Duel");
    EXPECT_EQ(whole.text, "Look: https://store.example.org/duel");
    ASSERT_EQ(whole.files.size(), 1u);
    EXPECT_EQ(whole.files[0].path, Shot().string());
    const auto& corner = sheet->requests[1];
    EXPECT_EQ(corner.title, "T");
    EXPECT_EQ(corner.subject, "S");
    EXPECT_EQ(corner.text, "caption");

    // The last capture wrote the file: 40 x 10 from the bottom, all of it the green band.
    SDL_Surface* loaded = IMG_Load(Shot().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // Three bytes per pixel means the picture was saved without an alpha channel.
    EXPECT_EQ(loaded->format->BytesPerPixel, 3);
    // Converted to four bytes per pixel so that the offset arithmetic below holds whatever layout
    // the loader chose.
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(std::make_pair(img->w, img->h), std::make_pair(40, 10));
    Uint32 p = 0;
    // Reads the pixel at column 20, row 5, the middle of the 40 x 10 picture. Rows are stepped by
    // pitch because a surface may pad them beyond width times 4.
    std::memcpy(&p, static_cast<Uint8*>(img->pixels) + 5 * img->pitch + 20 * 4, 4);
    Uint8 r, g, b, a;
    SDL_GetRGBA(p, img->format, &r, &g, &b, &a);
    EXPECT_EQ(std::make_tuple(int(r), int(g), int(b)), std::make_tuple(10, 220, 30));
    SDL_FreeSurface(img);
}

TEST_F(ShareTest, TheCaptureRectangleIsBroughtInsideTheScreen) {
    using R = Share_Template::Rect;
    // Each case gives the size and position asked for and the rectangle expected on a 1080 x 1920
    // screen. In the second, width 0 and height 5000 first become 1080 and 1920, then lose the
    // offset: 1080 - 20 = 1060 and 1920 - 30 = 1890.
    struct Case {
        int w, h, x, y;
        R want;
    } cases[] = {
        {-1, -1, 0, 0, {0, 0, 1080, 1920}},      // the whole screen
        {0, 5000, 20, 30, {20, 30, 1060, 1890}}, // too big: the screen's, then cut at the far edges
        {100, 100, 2000, -5, {0, 0, 100, 100}},  // outside: from 0
        {800, 100, 500, 1900, {500, 1900, 580, 20}},  // far edges beyond the screen
        {100, 50, 10, 20, {10, 20, 100, 50}},    // inside: as asked
    };
    for (const Case& c : cases)
        EXPECT_EQ(Share_Template::Clamp(c.w, c.h, c.x, c.y, 1080, 1920), c.want) << c.w << "x" << c.h << "@" << c.x
                                                                                 << "," << c.y;
}

// The empty order list matters as much as the missing request: neither the event nor the quest
// validation may happen for a share that cannot take place.
TEST_F(ShareTest, WithoutAShareComponentTheScreenshotShareDoesNothing) {
    Share::DoShareWithSCREENSHOT();
    eng.RunFrame();
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(sheet->requests.empty());
}

TEST_F(ShareTest, AnActiveShareTutorialSharesOnceItHasFinished) {
    auto* share = host->AddComponent<Share>();
    std::function<void()> pending;
    bool active = true;
    // Returning true means the tutorial has taken over the continuation and will run it later;
    // false means no tutorial is active and the share goes ahead at once.
    ShareServices::Get().FinishShareTutorial = [&](std::function<void()> then) {
        if (!active) return false;
        pending = std::move(then);
        return true;
    };
    share->ShareText_Tutorial();
    EXPECT_TRUE(sheet->requests.empty());
    ASSERT_TRUE(pending);
    // Stands for the end of the tutorial: only running the stored continuation produces the
    // request.
    pending();
    EXPECT_EQ(sheet->requests.size(), 1u);
    active = false;
    share->ShareText_Tutorial();
    EXPECT_EQ(sheet->requests.size(), 2u);
}

TEST_F(ShareTest, TheSheetShowsTheRequestCopiesItAndClosesOnEscape) {
    ShareSheet::Install(std::make_shared<ShareSheetView>());
    // The list of shared requests is static, so it is emptied here and again at the end to keep
    // the count of 1 below independent of other tests.
    ShareSheetView::ForgetShared();
    std::string copied;
    bool clipboardWorks = false;
    ShareSheetPanel::Clipboard = [&](const std::string& text, std::string& why) {
        // The comma expression sets the reason and then returns false.
        if (!clipboardWorks) return why = "no window", false;
        copied = text;
        return true;
    };
    platform::share::NativeShare request;
    request.SetSubject("Match Duel").SetText("Play").SetTitle("Match Duel").AddFile("/tmp/share.png");
    ASSERT_TRUE(request.Share());
    ShareSheetPanel* open = ShareSheetPanel::Current();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(ShareSheetView::Shared().size(), 1u);
    open->Copy();
    EXPECT_EQ(open->Status(), "<SHARE_COPY_FAILED>");
    clipboardWorks = true;
    open->Copy();
    EXPECT_EQ(open->Status(), "<SHARE_COPIED>");
    // The clipboard gets the text, then the attached file's path on a line of its own.
    EXPECT_EQ(copied, "Play\n/tmp/share.png");

    // A second request takes the place of the open sheet.
    request.SetText("Again");
    ASSERT_TRUE(request.Share());
    eng.RunFrame();
    ShareSheetPanel* second = ShareSheetPanel::Current();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Request().text, "Again");
    // Looking the object up by name shows that the first sheet no longer answers to it after the
    // frame.
    EXPECT_EQ(engine::GameObject::FindActive("ShareSheet"), second->gameObject());
    eng.RunFrame();
    std::vector<engine::ScriptedEvent> script;
    std::string error;
    // Scripted events are keyed by frame number, so the key is set for the coming frame, which the
    // three frames run below include.
    const long next = static_cast<long>(engine::Time::FrameCount()) + 1;
    ASSERT_TRUE(engine::ScriptedInput::Parse(std::to_string(next) + " key Escape\n", script, error)) << error;
    engine::ScriptedInput::Set(script);
    eng.RunFrames(3);
    // The script is global state, so it is cleared before another test can read it.
    engine::ScriptedInput::Clear();
    EXPECT_EQ(ShareSheetPanel::Current(), nullptr);
    EXPECT_EQ(engine::GameObject::FindActive("ShareSheet"), nullptr);
    ShareSheetView::ForgetShared();
}

}  // namespace
