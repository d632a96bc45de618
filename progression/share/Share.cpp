/*
 * Sends the game's store link to the share sheet, either as text at once or with a picture of the
 * screen at the end of the frame. The static entry points of Share translate the texts and take
 * the link from the links module. The text share goes straight to a NativeShare request, while the
 * screenshot share needs a live Share component, whose coroutine takes the picture and then sends
 * the request. Both report to analytics and to the quests through callbacks held in one
 * process-wide ShareServices, and either callback may be unset.
 */
#include "progression/share/Share.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Screen.h"
#include "engine/sdl/SdlBackend.h"
#include "framework/GEvents.h"
#include "framework/links/Linker.h"
#include "platform/share/NativeShare.h"
#include "progression/share/ShareSheetView.h"
#include "ui/localization/Localization.h"

namespace {

constexpr const char* kDescription = "Share ocurred";

void FireShare(bool screenshot) {
    GEvent_Share e;
    e.HasScreenshot = screenshot;
    e.Description = kDescription;
    e.FireEvent();
}

void ValidateShareQuests() {
    // Calling an empty std::function throws, so the share goes on without quests when no callback
    // is set.
    if (auto& validate = ShareServices::Get().ValidateQuests) validate("SHARE");
}

std::string StoreLink(const std::string& missing) {
    Linker_Template* links = Linker_Template::i();
    return links ? links->Settings().AndroidBrowserURL : missing;
}

}  // namespace

ShareServices& ShareServices::Get() {
    static ShareServices s;
    return s;
}

// Assigns into the one existing object, so references from Get stay valid and both callbacks
// become empty.
void ShareServices::Reset() { Get() = ShareServices{}; }

// ---- the base ----

void Share_Template::Share(const std::string& subject, const std::string& title, const std::string& text) {
    platform::share::NativeShare request;
    request.SetSubject(subject).SetText(text).SetTitle(title);
    request.Share();
}

// The order matters: size first, then origin, then the far edge, which needs both corrected. On a
// screen 1080 wide, a width of 500 at x 800 passes the first checks and is then cut to 280.
Share_Template::Rect Share_Template::Clamp(int Width, int Height, int x, int y, int screenW, int screenH) {
    Rect r{x, y, Width, Height};
    if (r.w <= 0 || r.w > screenW) r.w = screenW;
    if (r.h <= 0 || r.h > screenH) r.h = screenH;
    if (r.x < 0 || r.x > screenW) r.x = 0;
    if (r.y < 0 || r.y > screenH) r.y = 0;
    // A far edge beyond the screen would read pixels that are not there.
    r.w = std::min(r.w, screenW - r.x);
    r.h = std::min(r.h, screenH - r.y);
    return r;
}

void Share_Template::ShareScreenshot(const std::vector<engine::GameObject*>* deactivate,
                                     const std::vector<engine::GameObject*>* activate, const std::string& subject,
                                     const std::string& title, const std::string& text, int Width, int Height,
                                     int x, int y) {
    const Rect rect = Clamp(Width, Height, x, y, engine::Screen::Width(), engine::Screen::Height());
    // The objects are held weakly because the capture resumes later in the frame, when any of them
    // may have been destroyed. Null entries are skipped.
    std::vector<engine::Weak<engine::GameObject>> off, on;
    if (deactivate)
        for (engine::GameObject* go : *deactivate)
            if (go) {
                go->SetActive(false);
                off.emplace_back(go);
            }
    if (activate)
        for (engine::GameObject* go : *activate)
            if (go) {
                go->SetActive(true);
                on.emplace_back(go);
            }
    StartCoroutine(Capture(std::move(off), std::move(on), subject, title, text, rect));
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references to the caller's strings would dangle after the first wait.
engine::Routine Share_Template::Capture(std::vector<engine::Weak<engine::GameObject>> deactivated,
                                        std::vector<engine::Weak<engine::GameObject>> activated,
                                        std::string subject, std::string title, std::string text, Rect rect) {
    // The objects switched just before must be drawn in their new state before the pixels are
    // read.
    co_await engine::WaitForEndOfFrame();
    const std::filesystem::path folder = engine::Application::TemporaryCachePath();
    const std::filesystem::path file = folder / kScreenshotFile;
    std::string error;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    engine::Engine* engine = engine::Engine::TryCurrent();
    // The picture's rows are counted from the top; the rectangle's from the bottom.
    const int top = engine::Screen::Height() - rect.y - rect.h;
    bool pictured = engine && engine::sdl::SaveScreenRegion(*engine, rect.x, top, rect.w, rect.h, file.string(), error);
    if (!engine) error = "no engine to draw the screen";
    platform::share::NativeShare request;
    if (pictured) {
        ++captures_;
        lastError_.clear();
        request.AddFile(file.string());
    } else {
        // The caption still goes out; the player sees the sheet without a picture.
        lastError_ = error;
        engine::LogError("Share: the screenshot could not be made: " + error);
    }
    request.SetTitle(title).SetSubject(subject).SetText(text);
    request.Share();
    // Each object gets the opposite of what ShareScreenshot set, not a remembered state: one that
    // was already inactive in `deactivate` comes out active.
    for (auto& w : deactivated)
        if (engine::GameObject* go = w.Get()) go->SetActive(true);
    for (auto& w : activated)
        if (engine::GameObject* go = w.Get()) go->SetActive(false);
}

// The "shared" values come from the sheet's process-wide list, so they also count text shares.
// "lastShared" is left out while that list is empty.
void Share_Template::DumpState(nlohmann::json& out) const {
    out["captures"] = captures_;
    out["lastCaptureError"] = lastError_;
    // What the game's sheet was given so far.
    const auto& shared = ShareSheetView::Shared();
    out["shared"] = shared.size();
    if (!shared.empty()) {
        out["lastShared"] = {{"subject", shared.back().subject},
                             {"title", shared.back().title},
                             {"text", shared.back().text},
                             {"files", shared.back().files.size()}};
    }
}

// ---- the game's shares ----

void Share::DoShareTEXT() {
    const std::string link = StoreLink("This link is BAD!");
    const std::string subject = Localization::Translate("<GAME_NAME>");
    const std::string text = Localization::Translate("<SHARE_TEXT>", {subject, link});
    Share_Template::Share(subject, subject, text);
    FireShare(false);
    ValidateShareQuests();
}

// When the callback answers true, the share is left to the end of the tutorial; otherwise, or with
// no callback set, it happens now. The weak handle covers a component destroyed before the
// tutorial ends.
void Share::ShareText_Tutorial() {
    auto& finish = ShareServices::Get().FinishShareTutorial;
    engine::Weak<::Share> self(this);
    if (finish && finish([self] {
            if (::Share* s = self.Get()) s->ShareTEXT();
        }))
        return;
    ShareTEXT();
}

void Share::DoShareWithSCREENSHOT() {
    ::Share* share = engine::FindObjectOfType<::Share>();
    // Without a Share component there is nothing to run the coroutine, so neither the quests nor
    // analytics hear of it. The text share needs no component.
    if (!share) return;
    ValidateShareQuests();
    const std::string link = StoreLink("");
    const std::string subject = Localization::Translate("<GAME_NAME>");
    const std::string text = Localization::Translate("<SHARE_TEXT_SS>", {link});
    // Sizes of -1 are turned into the whole screen by Clamp, and no objects are switched for the
    // picture.
    share->ShareScreenshot(nullptr, nullptr, subject, subject, text, -1, -1, 0, 0);
    // Fired when the capture has been started, not when it is done, so a share whose picture fails
    // still counts as one with a screenshot.
    FireShare(true);
}

// ---- module ----

void ShareInitializer::Initialize(VelmorInitParameters parameters) {
    // The component is added before the callback runs, so whatever the callback starts can already
    // find it.
    if (parameters.gameObject) parameters.gameObject->AddComponent<::Share>();
    if (parameters.Callback) parameters.Callback();
}

void RegisterShareModules() { ShareInitializer::AttachToInitialization(); }
