/*
 * Shows the game's own share sheet, a panel with the subject, the text, the names of attached
 * files and buttons to copy, mail or close. ShareSheetView::Open records each request in a list,
 * closes the panel that is still open and builds a new one, which a weak global then points to.
 * The buttons call back into the panel, which writes the outcome on its status line. Closing by
 * button, by the back key or by destruction from outside all meet at one flag, so OnShowing(false)
 * is reported once for each panel.
 */
#include "progression/share/ShareSheetView.h"

#include <filesystem>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Sheets.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;
using platform::share::EmailComposer;
using platform::share::ShareRequest;
using widgets::Node;

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kInk{0.10f, 0.16f, 0.26f, 1};
constexpr engine::Color kGreyInk{0.36f, 0.42f, 0.52f, 1};
constexpr engine::Color kBlueInk{0.10f, 0.33f, 0.70f, 1};
constexpr engine::Color kRedInk{0.72f, 0.16f, 0.18f, 1};

constexpr float kWidth = 980, kHeight = 1100, kHeader = 190;

// Weak, so a panel destroyed together with its scene reads as null here instead of dangling.
engine::Weak<ShareSheetPanel> g_current;
std::vector<ShareRequest> g_shared;

std::string Text(const std::string& key) { return widgets::TextOrKey(key); }

engine::Label* Label(GameObject* go, const std::string& text, int size, engine::Color color,
                     engine::TextAnchor align = engine::TextAnchor::MiddleLeft, int style = engine::FontBold) {
    return widgets::SheetLabel(go, text, size, color, align, style);
}

// x is measured from the bottom centre of the panel. The click handler is left to the caller, who
// adds it to the returned button.
TButton* Button(GameObject* panel, const std::string& name, const std::string& sprite, const std::string& key,
                engine::Color ink, float x, float width) {
    GameObject* go = Node(name, panel, {0.5f, 0}, {x, 110}, {width, 130});
    TButton* b = widgets::AddSpriteButton(go, sprite);
    Label(widgets::Stretch("Text", go), Text(key), 46, ink, engine::TextAnchor::MiddleCenter);
    return b;
}

}  // namespace

ShareSheetPanel* ShareSheetPanel::Current() { return g_current.Get(); }

// Does not close a panel that is already open; ShareSheetView::Open does that first.
ShareSheetPanel* ShareSheetPanel::Open(const ShareRequest& request) {
    const widgets::Sheet parts = widgets::OpenSheet("ShareSheet", kSortingOrder,
                                                    {.veilSprite = "Store_Veil",
                                                     .veilColor = {0.03f, 0.05f, 0.10f, 0.74f},
                                                     .panelSprite = "Store_SheetPanel",
                                                     .headerSprite = "Share_SheetHeader",
                                                     .logoSprite = "Share_Icon",
                                                     .size = {kWidth, kHeight},
                                                     .header = kHeader},
                                                    Text("<SHARE_SHEET_TITLE>"));
    GameObject* panel = parts.panel;
    auto* sheet = parts.root->AddComponent<ShareSheetPanel>();
    sheet->request_ = request;
    sheet->openedFrame_ = static_cast<long>(engine::Time::FrameCount());

    // What goes out: the subject, the text and the attached file.
    const std::string subject = request.subject.empty() ? request.title : request.subject;
    Label(Node("Subject", panel, {0, 1}, {1, 1}, {0, -kHeader - 70}, {-100, 100}), subject, 50, kInk);
    // The offset points at the middle of the box: its top lies 140 below the header and 165 is
    // half its height of 330, giving -190 - 140 - 165 = -495. The file row further down counts
    // from the same top, so changing the height means changing both.
    GameObject* box = Node("TextBox", panel, {0, 1}, {1, 1}, {0, -kHeader - 140 - 165}, {-80, 330});
    widgets::AddImage(box, "Share_TextBox", {.sliced = true});
    widgets::AddLabel(Node("Text", box, {0, 0}, {1, 1}, {0, 0}, {-60, -50}), request.text,
                      {.size = 40, .align = engine::TextAnchor::UpperLeft, .minSize = 26, .style = engine::FontNormal},
                      kInk);
    if (!request.files.empty()) {
        GameObject* file = Node("File", panel, {0, 1}, {1, 1}, {0, -kHeader - 140 - 330 - 90}, {-80, 100});
        widgets::AddImage(Node("Icon", file, {0, 0.5f}, {50, 0}, {84, 84}), "Share_File", {.preserveAspect = true});
        std::string names;
        // Only the file names are shown, joined by commas; Copy puts out the full paths.
        for (const auto& f : request.files)
            names += (names.empty() ? "" : ", ") + std::filesystem::path(f.path).filename().string();
        Label(Node("Name", file, {0, 0}, {1, 1}, {60, 0}, {-140, 0}), names, 40, kGreyInk);
    }
    sheet->statusLabel_ = Label(Node("Status", panel, {0, 0}, {1, 0}, {0, 250}, {-100, 70}), "", 38, kGreyInk,
                                engine::TextAnchor::MiddleCenter, engine::FontNormal);

    // The ways out: Copy, E-mail (when the desktop has a composer) and Close.
    const bool email = EmailComposer::Available();
    const int count = email ? 3 : 2;
    // The buttons share the width left after the margins and gaps, and the row is centred on 0.
    // With three, each is (980 - 60 - 60) / 3 = 286.7 wide and they sit at -316.7, 0 and 316.7;
    // with two, each is 445 wide and they sit at -237.5 and 237.5.
    const float gap = 30, bw = (kWidth - 60 - gap * (count - 1)) / count;
    float x = -(bw + gap) * (count - 1) / 2;
    // The handlers hold the panel weakly, so a click that arrives after it is gone does nothing.
    engine::Weak<ShareSheetPanel> weak(sheet);
    Button(panel, "CopyButton", "Share_Button", "<SHARE_COPY>", kWhite, x, bw)->OnClick_zero.Add([weak] {
        if (ShareSheetPanel* s = weak.Get()) s->Copy();
    });
    x += bw + gap;
    if (email) {
        Button(panel, "EmailButton", "Share_Button", "<SHARE_EMAIL>", kWhite, x, bw)->OnClick_zero.Add([weak] {
            if (ShareSheetPanel* s = weak.Get()) s->Email();
        });
        // Moves on only when the mail button exists, so Close takes the next free place in either
        // layout.
        x += bw + gap;
    }
    Button(panel, "CloseButton", "Store_Cancel", "<SHARE_CLOSE>", kGreyInk, x, bw)->OnClick_zero.Add([weak] {
        if (ShareSheetPanel* s = weak.Get()) s->Close();
    });

    // Set before OnShowing, so a listener that asks for Current already gets this panel.
    g_current = sheet;
    if (OnShowing) OnShowing(true);
    return sheet;
}

// An empty `why` means success and gives blue text, anything else gives red. Both values are
// stored before the label is looked up, so DumpState reports them even when the label is gone.
void ShareSheetPanel::ShowStatus(const std::string& key, const std::string& why) {
    status_ = key;
    why_ = why;
    if (engine::Label* l = statusLabel_.Get()) {
        l->SetText(Text(key));
        l->color = why.empty() ? kBlueInk : kRedInk;
    }
}

void ShareSheetPanel::Copy() {
    // The files follow the text as paths, one to a line: "Hi" with one file becomes "Hi", a line
    // break and the path.
    std::string what = request_.text;
    for (const auto& f : request_.files) what += "\n" + f.path;
    // This reason stays in place when no Clipboard function is set, because the call that could
    // overwrite it is then skipped.
    std::string error = "no clipboard";
    if (Clipboard && Clipboard(what, error)) {
        ShowStatus("<SHARE_COPIED>", "");
        return;
    }
    engine::LogWarning("Share: the text could not be copied: " + error);
    ShowStatus("<SHARE_COPY_FAILED>", error);
}

void ShareSheetPanel::Email() {
    std::string error;
    if (EmailComposer::Compose(request_, error)) {
        ShowStatus("<SHARE_EMAIL_OPENED>", "");
        return;
    }
    engine::LogWarning("Share: no mail could be started: " + error);
    ShowStatus("<SHARE_EMAIL_FAILED>", error);
}

void ShareSheetPanel::Close() {
    if (closed_) return;
    // Set before Destroy, so the OnDestroy that follows finds the panel closed and does not report
    // it a second time. It also makes a second Close do nothing.
    closed_ = true;
    // A newer panel may already be the current one, and closing this one must not clear it.
    if (g_current.Get() == this) g_current = nullptr;
    engine::Destroy(gameObject());
    if (OnShowing) OnShowing(false);
}

void ShareSheetPanel::Update() {
    // The key press that opened the sheet is not its own Escape.
    if (static_cast<long>(engine::Time::FrameCount()) > openedFrame_ && engine::Input::BackKeyDown()) Close();
}

// Covers a panel destroyed without Close, for example with its parent: listeners still hear that
// the sheet has gone.
void ShareSheetPanel::OnDestroy() {
    if (g_current.Get() == this) g_current = nullptr;
    if (closed_) return;
    closed_ = true;
    if (OnShowing) OnShowing(false);
}

void ShareSheetPanel::DumpState(nlohmann::json& out) const {
    out["subject"] = request_.subject;
    out["title"] = request_.title;
    out["text"] = request_.text;
    nlohmann::json files = nlohmann::json::array();
    for (const auto& f : request_.files) files.push_back(f.path);
    out["files"] = files;
    out["status"] = status_;
    out["why"] = why_;
    // Asked afresh at each dump, while the mail button was decided when the panel opened, so the
    // two can differ.
    out["emailAvailable"] = EmailComposer::Available();
}

void ShareSheetView::Open(const ShareRequest& request) {
    g_shared.push_back(request);
    // Close clears the current panel at once, so listeners hear false for the old sheet before
    // true for the new one.
    if (ShareSheetPanel* open = ShareSheetPanel::Current()) open->Close();
    ShareSheetPanel::Open(request);
}

// Refers to the live list: the next Open may move its elements and ForgetShared removes them, so
// references to single requests must not be kept.
const std::vector<ShareRequest>& ShareSheetView::Shared() { return g_shared; }

void ShareSheetView::ForgetShared() { g_shared.clear(); }
