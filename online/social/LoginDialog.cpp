/*
 * Builds the login sheet from a request, tracks the chosen row and hands one answer back to the
 * asker. Open lays the sheet out from the top down and wires its buttons to Select, Allow and
 * Cancel. Allow, Cancel and the back key end in Answer, while OnDestroy covers a sheet removed
 * without one; the answered_ flag keeps the two from both calling the asker. g_current tracks the
 * open sheet and is cleared before the asker hears the answer.
 */
#include "online/social/LoginDialog.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Sheets.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;
using platform::social::LoginDialogAnswer;
using platform::social::LoginDialogRequest;
using widgets::Node;

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kInk{0.13f, 0.19f, 0.31f, 1};
constexpr engine::Color kGreyInk{0.42f, 0.47f, 0.58f, 1};
constexpr engine::Color kBlue{0.23f, 0.44f, 0.88f, 1};

engine::Weak<LoginDialog> g_current;

constexpr float kWidth = 940, kHeader = 210, kPermRow = 66, kAccountRow = 118, kButtons = 170;

// Makes the localization key by upper-casing the permission: "user_location" gives
// "<SOCIAL_PERM_USER_LOCATION>". The unsigned char parameter matters because toupper is undefined
// for negative char values.
std::string PermissionKey(const std::string& p) {
    std::string up = p;
    std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return "<SOCIAL_PERM_" + up + ">";
}

// The text of a key in the present language; the key itself when the tables lack it.
std::string Text(const std::string& key, const std::vector<std::string>& args = {}) {
    std::string t = Localization::TranslateNoError(key);
    if (t.empty() || t == key) return key;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        // The search resumes after the inserted text, so an argument that itself contains "{0}" is
        // not expanded again, which would never end.
        for (auto at = t.find(mark); at != std::string::npos; at = t.find(mark, at + args[i].size()))
            t.replace(at, mark.size(), args[i]);
    }
    return t;
}

engine::Label* Label(GameObject* go, const std::string& text, int size, engine::Color color,
                     engine::TextAnchor align = engine::TextAnchor::MiddleLeft, int style = engine::FontBold) {
    return widgets::SheetLabel(go, text, size, color, align, style);
}

}  // namespace

LoginDialog* LoginDialog::Current() { return g_current.Get(); }

LoginDialog* LoginDialog::Open(const LoginDialogRequest& request, std::function<void(LoginDialogAnswer)> answer) {
    std::vector<platform::social::SocialAccountInfo> accounts = request.accounts;
    // With 9 accounts this keeps indices 0 to 3, then 7 and 8: six rows, in their original order.
    if (accounts.size() > kMaxRows) {
        // The first listed ones and the newest made ones.
        std::vector<platform::social::SocialAccountInfo> shown(accounts.begin(), accounts.begin() + kMaxRows - 2);
        shown.insert(shown.end(), accounts.end() - 2, accounts.end());
        accounts = std::move(shown);
    }
    const std::size_t rows = accounts.size() + 1;
    // The terms mirror the steps that y takes below, so a changed gap or row height must change in
    // both places. Four permissions and three accounts give 210 + 40 + 70 + 264 + 24 + 64 + 472 +
    // 170 = 1314.
    const float height = kHeader + 40 + 70 + kPermRow * static_cast<float>(request.permissions.size()) + 24 + 64 +
                         kAccountRow * static_cast<float>(rows) + kButtons;

    const widgets::Sheet parts = widgets::OpenSheet("SocialLoginDialog", kSortingOrder,
                                                    {.veilSprite = "Social_Veil",
                                                     .veilColor = {0.03f, 0.05f, 0.12f, 0.72f},
                                                     .panelSprite = "Social_Panel",
                                                     .headerSprite = "Social_Header",
                                                     .logoSprite = "Social_Logo",
                                                     .size = {kWidth, height},
                                                     .header = kHeader,
                                                     .logo = 130,
                                                     .titleSize = 50},
                                                    Text("<SOCIAL_LOGIN_TITLE>"));
    GameObject* root = parts.root;
    GameObject* panel = parts.panel;
    auto* dialog = root->AddComponent<LoginDialog>();
    dialog->answer_ = std::move(answer);
    dialog->permissions_ = request.permissions;
    dialog->openedFrame_ = static_cast<long>(engine::Time::FrameCount());

    // y is the upper edge of the next block and falls as blocks are added. Nodes are placed by
    // their centre, hence the half height subtracted each time: the 70 high line sits at y - 35. A
    // negative width is an inset from the panel, so -90 leaves 45 on each side.
    float y = -kHeader - 40;  // from the top of the sheet
    GameObject* asks = Node("Asks", panel, {0, 1}, {1, 1}, {0, y - 35}, {-90, 70});
    Label(asks, Text("<SOCIAL_LOGIN_ASKS>", {request.appName}), 42, kInk);
    y -= 70;
    for (std::size_t i = 0; i < request.permissions.size(); ++i) {
        GameObject* row = Node("Permission" + std::to_string(i), panel, {0, 1}, {1, 1}, {0, y - kPermRow / 2}, {-90, kPermRow});
        widgets::AddImage(Node("Tick", row, {0, 0.5f}, {24, 0}, {46, 46}), "Social_Tick", {.preserveAspect = true});
        GameObject* text = Node("Text", row, {0, 0}, {1, 1}, {40, 0}, {-80, 0});
        Label(text, Text(PermissionKey(request.permissions[i])), 38, kInk, engine::TextAnchor::MiddleLeft, engine::FontNormal);
        y -= kPermRow;
    }
    y -= 24;
    GameObject* choose = Node("Choose", panel, {0, 1}, {1, 1}, {0, y - 32}, {-90, 64});
    Label(choose, Text("<SOCIAL_CHOOSE_ACCOUNT>"), 40, kGreyInk);
    y -= 64;

    // The button callbacks hold a weak handle and check it, so a click that arrives after the
    // sheet is gone does nothing.
    engine::Weak<LoginDialog> weak(dialog);
    for (std::size_t i = 0; i < rows; ++i) {
        // The last row has no entry in accounts, so accounts[i] may be read only in the other
        // branch. Its empty id is what Allow passes on for a new account.
        const bool made = i == accounts.size();
        GameObject* row = Node("Account" + std::to_string(i), panel, {0, 1}, {1, 1}, {0, y - kAccountRow / 2},
                               {-80, kAccountRow - 14});
        widgets::AddImage(row, "Social_Row", {.sliced = true, .raycastTarget = true});
        GameObject* on = widgets::Stretch("Selected", row);
        widgets::AddImage(on, "Social_RowSelected", {.sliced = true});
        GameObject* mark = Node("Mark", row, {0, 0.5f}, {50, 0}, {54, 54});
        widgets::AddImage(mark, "Social_Radio", {.preserveAspect = true});
        GameObject* markOn = widgets::Stretch("On", mark);
        widgets::AddImage(markOn, "Social_RadioOn", {.preserveAspect = true});
        if (made) {
            widgets::AddImage(Node("Plus", row, {1, 0.5f}, {-60, 0}, {70, 70}), "Social_NewAccount", {.preserveAspect = true});
            Label(Node("Name", row, {0, 0}, {1, 1}, {0, 0}, {-300, -10}), Text("<SOCIAL_NEW_ACCOUNT>"), 42, kBlue);
            dialog->rowIds_.push_back("");
        } else {
            Label(Node("Name", row, {0, 0.5f}, {1, 1}, {30, -2}, {-250, -8}), accounts[i].name, 42, kInk);
            Label(Node("Id", row, {0, 0}, {1, 0.5f}, {30, 6}, {-250, -10}), "ID " + accounts[i].id, 28, kGreyInk,
                  engine::TextAnchor::MiddleLeft, engine::FontNormal);
            dialog->rowIds_.push_back(accounts[i].id);
        }
        // Each row adds one entry to rowIds_, rowOn_ and rowMarks_, so one index addresses the
        // same row in all three. Select relies on this.
        dialog->rowOn_.emplace_back(on);
        dialog->rowMarks_.emplace_back(markOn);
        TButton* b = widgets::AddAnimatedButton(row);
        b->OnClick_zero.Add([weak, i] {
            if (LoginDialog* d = weak.Get()) d->Select(i);
        });
        y -= kAccountRow;
    }

    // Leaves 30 at each side and 40 between the buttons: (940 - 100) / 2 = 420. The centres lie
    // 230 from the middle, so each button covers 20 to 440 on its side of a half width of 470.
    const float bw = (kWidth - 60 - 40) / 2;
    GameObject* cancel = Node("CancelButton", panel, {0.5f, 0}, {-(bw / 2 + 20), kButtons / 2 + 10}, {bw, 110});
    TButton* cancelBtn = widgets::AddSpriteButton(cancel, "Social_Cancel");
    Label(widgets::Stretch("Text", cancel), Text("<SOCIAL_CANCEL>"), 44, kBlue, engine::TextAnchor::MiddleCenter);
    GameObject* allow = Node("AllowButton", panel, {0.5f, 0}, {bw / 2 + 20, kButtons / 2 + 10}, {bw, 110});
    TButton* allowBtn = widgets::AddSpriteButton(allow, "Social_Allow");
    Label(widgets::Stretch("Text", allow), Text("<SOCIAL_ALLOW>"), 44, kWhite, engine::TextAnchor::MiddleCenter);
    cancelBtn->OnClick_zero.Add([weak] {
        if (LoginDialog* d = weak.Get()) d->Cancel();
    });
    allowBtn->OnClick_zero.Add([weak] {
        if (LoginDialog* d = weak.Get()) d->Allow();
    });

    // Must follow the loop, since Select ignores a row not yet listed. It also switches off the
    // highlights of the other rows. With no accounts, row 0 is the new account.
    dialog->Select(0);
    // Set before the notice, so that a listener calling Current gets this sheet.
    g_current = dialog;
    if (OnShowing) OnShowing(true);
    return dialog;
}

void LoginDialog::Select(std::size_t row) {
    if (row >= rowIds_.size()) return;
    selected_ = row;
    for (std::size_t i = 0; i < rowIds_.size(); ++i) {
        if (GameObject* g = rowOn_[i].Get()) g->SetActive(i == row);
        if (GameObject* g = rowMarks_[i].Get()) g->SetActive(i == row);
    }
}

// A new account is allowed with an empty id, so the asker has to look at the allowed flag, not the
// id, to tell it from a cancel.
void LoginDialog::Allow() {
    if (selected_ >= rowIds_.size()) return;
    Answer(LoginDialogAnswer::Allow(rowIds_[selected_]));
}

void LoginDialog::Cancel() { Answer(LoginDialogAnswer::Cancel()); }

// The flag is set first, so a second press or the later OnDestroy cannot answer again. The
// callback is moved to a local and called last, when this sheet is no longer current; it can
// therefore open another sheet without that one being cleared from g_current here.
void LoginDialog::Answer(LoginDialogAnswer a) {
    if (answered_) return;
    answered_ = true;
    auto answer = std::move(answer_);
    answer_ = nullptr;
    if (g_current.Get() == this) g_current = nullptr;
    engine::Destroy(gameObject());
    if (OnShowing) OnShowing(false);
    if (answer) answer(std::move(a));
}

void LoginDialog::Update() {
    // The key press that opened the sheet is not its own Escape.
    if (static_cast<long>(engine::Time::FrameCount()) > openedFrame_ && engine::Input::BackKeyDown()) Cancel();
}

void LoginDialog::OnDestroy() {
    // Clears the handle only if it still points here, because a newer sheet may already have taken
    // its place.
    if (g_current.Get() == this) g_current = nullptr;
    if (answered_) return;
    // Gone with no answer (the app closing): the login is cancelled.
    answered_ = true;
    // Follows the same order as Answer, but without Destroy, as the object is already on its way
    // out.
    auto answer = std::move(answer_);
    answer_ = nullptr;
    if (OnShowing) OnShowing(false);
    if (answer) answer(LoginDialogAnswer::Cancel());
}

void LoginDialog::DumpState(nlohmann::json& out) const {
    out["answered"] = answered_;
    out["selected"] = selected_ < rowIds_.size() ? rowIds_[selected_] : "";
    out["rows"] = rowIds_;
    out["permissions"] = permissions_;
}

void LoginDialogView::Ask(const LoginDialogRequest& request, std::function<void(LoginDialogAnswer)> answer) {
    // Only one sheet can be current. The earlier asker gets its Cancel before the new sheet is
    // built, so no request is left without an answer.
    if (LoginDialog* open = LoginDialog::Current()) open->Cancel();
    LoginDialog::Open(request, std::move(answer));
}
