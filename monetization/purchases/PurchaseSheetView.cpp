/*
 * Shows a modal sheet for one product and reports the player's choice through a callback, once per
 * sheet. Ask closes any open sheet and calls Open, which builds the nodes and wires the buttons.
 * Buy, Cancel and the back key all end in Answer, while OnDestroy covers a sheet that goes away
 * unanswered. The answered_ flag keeps these two endings from both reporting, and g_current tracks
 * the sheet on screen.
 */
#include "monetization/purchases/PurchaseSheetView.h"

#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Sheets.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;
using platform::store::PurchaseSheetAnswer;
using platform::store::PurchaseSheetRequest;
using widgets::Node;

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kInk{0.10f, 0.18f, 0.20f, 1};
constexpr engine::Color kGreyInk{0.38f, 0.46f, 0.47f, 1};
constexpr engine::Color kTealInk{0.05f, 0.45f, 0.40f, 1};

constexpr float kWidth = 980, kHeight = 870, kHeader = 190;

// A weak handle, so a sheet destroyed from elsewhere reads as none instead of leaving a dangling
// pointer.
engine::Weak<PurchaseSheet> g_current;

std::string Text(const std::string& key) { return widgets::TextOrKey(key); }

}  // namespace

PurchaseSheet* PurchaseSheet::Current() { return g_current.Get(); }

PurchaseSheet* PurchaseSheet::Open(const PurchaseSheetRequest& request, std::function<void(PurchaseSheetAnswer)> answer) {
    const widgets::Sheet parts = widgets::OpenSheet(
        "PurchaseSheet", kSortingOrder,
        {.veilSprite = "Store_Veil",
         .veilColor = {0.02f, 0.06f, 0.07f, 0.74f},
         .panelSprite = "Store_SheetPanel",
         .headerSprite = "Store_SheetHeader",
         .logoSprite = "Store_Logo",
         .size = {kWidth, kHeight},
         .header = kHeader},
        Text("<STORE_SHEET_TITLE>"));
    GameObject* panel = parts.panel;
    auto* sheet = parts.root->AddComponent<PurchaseSheet>();
    sheet->request_ = request;
    sheet->answer_ = std::move(answer);
    sheet->openedFrame_ = static_cast<long>(engine::Time::FrameCount());

    // The product: its picture, title and price.
    GameObject* product = Node("Product", panel, {0, 1}, {1, 1}, {0, -kHeader - 170}, {-80, 280});
    widgets::AddImage(Node("Picture", product, {0, 0.5f}, {130, 0}, {230, 230}), "Store_Product",
                      {.preserveAspect = true});
    widgets::SheetLabel(Node("Title", product, {0, 0.5f}, {1, 1}, {150, 0}, {-320, -20}), request.title, 50, kInk);
    widgets::SheetLabel(Node("Price", product, {0, 0}, {1, 0.5f}, {150, 0}, {-320, -20}), request.priceText, 64, kTealInk);
    widgets::AddImage(Node("Rule", panel, {0, 1}, {1, 1}, {0, -kHeader - 340}, {-100, 4}), "Store_Rule",
                      {.sliced = true});
    widgets::SheetLabel(Node("Note", panel, {0, 1}, {1, 1}, {0, -kHeader - 420}, {-120, 110}), Text("<STORE_SHEET_NOTE>"), 38,
          kGreyInk, engine::TextAnchor::MiddleCenter, engine::FontNormal);

    // Two buttons share the width left by 30 at each side and 40 between them: (980 - 100) / 2 =
    // 440. Their centres lie 240 either side of the middle.
    const float bw = (kWidth - 60 - 40) / 2;
    GameObject* cancel = Node("CancelButton", panel, {0.5f, 0}, {-(bw / 2 + 20), 100}, {bw, 120});
    TButton* cancelBtn = widgets::AddSpriteButton(cancel, "Store_Cancel");
    widgets::SheetLabel(widgets::Stretch("Text", cancel), Text("<STORE_SHEET_CANCEL>"), 46, kGreyInk, engine::TextAnchor::MiddleCenter);
    GameObject* buy = Node("BuyButton", panel, {0.5f, 0}, {bw / 2 + 20, 100}, {bw, 120});
    TButton* buyBtn = widgets::AddSpriteButton(buy, "Store_Buy");
    widgets::SheetLabel(widgets::Stretch("Text", buy), Text("<STORE_SHEET_BUY>"), 50, kWhite, engine::TextAnchor::MiddleCenter);
    // The handlers hold a weak handle, so a click that arrives after the sheet is gone does
    // nothing.
    engine::Weak<PurchaseSheet> weak(sheet);
    cancelBtn->OnClick_zero.Add([weak] {
        if (PurchaseSheet* s = weak.Get()) s->Cancel();
    });
    buyBtn->OnClick_zero.Add([weak] {
        if (PurchaseSheet* s = weak.Get()) s->Buy();
    });

    // Set before OnShowing runs, so a listener that asks for Current() already gets this sheet.
    g_current = sheet;
    if (OnShowing) OnShowing(true);
    return sheet;
}

void PurchaseSheet::Buy() { Answer(PurchaseSheetAnswer::Buy); }

void PurchaseSheet::Cancel() { Answer(PurchaseSheetAnswer::Cancel); }

void PurchaseSheet::Answer(PurchaseSheetAnswer a) {
    // Only the first answer counts: a second click, or a back key in the same frame as a click,
    // stops here.
    if (answered_) return;
    answered_ = true;
    // The callback is moved to a local and called last. By then the sheet is no longer current and
    // has reported itself hidden, so a callback that opens another sheet does not have its state
    // overwritten, and the call does not depend on this object's members.
    auto answer = std::move(answer_);
    answer_ = nullptr;
    if (g_current.Get() == this) g_current = nullptr;
    engine::Destroy(gameObject());
    if (OnShowing) OnShowing(false);
    if (answer) answer(a);
}

void PurchaseSheet::Update() {
    // The key press that opened the sheet is not its own Escape.
    if (static_cast<long>(engine::Time::FrameCount()) > openedFrame_ && engine::Input::BackKeyDown()) Cancel();
}

void PurchaseSheet::OnDestroy() {
    // Compares with this because a newer sheet may already be current when an old one is
    // destroyed; the newer one must stay registered.
    if (g_current.Get() == this) g_current = nullptr;
    // The usual path: Answer has already reported and asked for the destruction, so nothing is
    // left to send.
    if (answered_) return;
    // Gone with no answer (the app closing): the purchase is cancelled.
    answered_ = true;
    auto answer = std::move(answer_);
    answer_ = nullptr;
    if (OnShowing) OnShowing(false);
    if (answer) answer(PurchaseSheetAnswer::Cancel);
}

void PurchaseSheet::DumpState(nlohmann::json& out) const {
    out["answered"] = answered_;
    out["productId"] = request_.productId;
    out["title"] = request_.title;
    out["price"] = request_.priceText;
}

void PurchaseSheetView::Ask(const PurchaseSheetRequest& request, std::function<void(PurchaseSheetAnswer)> answer) {
    // One sheet at a time: an earlier one still open is cancelled.
    if (PurchaseSheet* open = PurchaseSheet::Current()) open->Cancel();
    PurchaseSheet::Open(request, std::move(answer));
}
