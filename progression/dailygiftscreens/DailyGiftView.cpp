// The look of the daily gift's screens, built in code: the pop-up with its card and tile
// templates, and the home screen's gift button.
#include <algorithm>

#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "progression/dailygiftscreens/DailyGiftScreens.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kInk{0.1f, 0.12f, 0.25f, 1};
constexpr engine::Color kBrown{0.42f, 0.22f, 0.02f, 1};
constexpr engine::Color kShade{0, 0, 0, 0.65f};
constexpr engine::Color kWindow{0.29f, 0.18f, 0.69f, 1};

// The view is built 40 wider than a card, 900 in a window of 980, which leaves 20 free on each
// side of a card.
constexpr float kCardWidth = 860;
constexpr float kViewHeight = 1320;

// Text may shrink to half its size but not below 10: 64 gives a minimum of 32, and 24, the
// smallest size used here, gives 12.
widgets::TextLook Look(int size, int outline, bool wrap = false) {
    return {.size = size,
            .outline = outline,
            .overflow = wrap ? engine::HorizontalWrapMode::Wrap : engine::HorizontalWrapMode::Overflow,
            .minSize = std::max(10, size / 2),
            .outlineColor = kInk};
}

// Places a node by its offset from the parent's centre. The ribbon, at y 800 and 190 high, reaches
// 895 in a window whose top edge is at 860, so it stands out by 35.
GameObject* At(const std::string& name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size) {
    return widgets::Node(name, parent, {0.5f, 0.5f}, pos, size);
}

// Fills the label with the current translation straight away. The widget helper hands back the
// translating component, so the label itself is fetched from the object for callers that need to
// keep it.
engine::Label* Localized(GameObject* go, const std::string& key, const widgets::TextLook& look, engine::Color colour) {
    auto* text = widgets::AddLocalizedLabel(go, key, Localization::TranslateNoError(key), look, colour);
    text->Translate(Localization::SelectedLanguage());
    return go->GetComponent<engine::Label>();
}

// A row the reward tiles stand in, centred.
GameObject* TileRow(const std::string& name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size) {
    GameObject* row = At(name, parent, pos, size);
    auto* layout = row->AddComponent<engine::HorizontalLayoutGroup>();
    layout->spacing = 24;
    layout->childAlignment = engine::TextAnchor::MiddleCenter;
    // Without forced expansion the tiles keep their own size and gather round the centre. Two
    // tiles of 200 with the spacing take 424 of a 520 row; three would need 648 and run over its
    // ends.
    layout->childForceExpandWidth = false;
    layout->childForceExpandHeight = false;
    return row;
}

// Builds one reward tile. The shine image has the same place, size and sprite as the icon and is
// added after it, so that it lies exactly over the icon; a change to one must be made to the other
// as well.
DailyReward_Slate* BuildTile(GameObject* parent) {
    GameObject* tile = At("Reward", parent, {0, 0}, {200, 200});
    widgets::AddImage(tile, "DailyGift_Tile", {.sliced = true});
    auto* slate = tile->AddComponent<DailyReward_Slate>();
    slate->myCG = tile->AddComponent<engine::CanvasGroup>();
    slate->myRewardImage = widgets::AddImage(At("Icon", tile, {0, 22}, {130, 130}), "Coin", {.preserveAspect = true});
    slate->myRewardImage_Shine =
        widgets::AddImage(At("IconShine", tile, {0, 22}, {130, 130}), "Coin", {.preserveAspect = true});
    GameObject* back = At("AmountBack", tile, {0, -66}, {184, 58});
    slate->amountBackImage = widgets::AddImage(back, "Bar_Back", {.sliced = true});
    slate->myAmountText = widgets::AddLabel(widgets::Stretch("Amount", back), "", Look(38, 2), kGold);
    return slate;
}

// The day's seal: "Day" over the number.
engine::Label* DayBadge(GameObject* parent, engine::Vector2 pos) {
    GameObject* badge = At("Day", parent, pos, {130, 130});
    widgets::AddImage(badge, "DailyGift_DayBadge");
    Localized(At("Caption", badge, {0, 28}, {120, 36}), "<DAILYGIFT_DAY>", Look(26, 0), kWhite);
    // Only the number's label is returned, to be kept in the card's DayTexts; the caption is left
    // to the localization.
    return widgets::AddLabel(At("Number", badge, {0, -14}, {110, 64}), "1", Look(56, 3), kGold);
}

// Builds the card template with three complete looks, past, upcoming and current, stretched over
// the same area. Each look has its own day badge and reward row, so DayTexts holds three labels
// for one day, and the matching Spawn field tells where that look's tiles go.
DailyGiftSlate* BuildCard(GameObject* parent) {
    GameObject* card = widgets::Node("Card", parent, {0.5f, 1}, {0, 0}, {kCardWidth, DailyGiftSlate::SHORT});
    // Fully transparent, yet a raycast target: it gives the whole card a surface to tap, whichever
    // look is shown.
    widgets::AddImage(card, "White", {.color = {1, 1, 1, 0}, .raycastTarget = true});
    auto* cg = card->AddComponent<engine::CanvasGroup>();
    // A new card starts invisible, and its canvas group has to be raised before anything on it can
    // be seen.
    cg->alpha = 0;
    auto* slate = card->AddComponent<DailyGiftSlate>();
    slate->myRT = engine::RectTransform::Of(card);
    slate->button = widgets::AddAnimatedButton(card);

    GameObject* past = widgets::Stretch("Past", card);
    widgets::AddImage(past, "DailyGift_CardPast", {.sliced = true});
    slate->DayTexts.emplace_back(DayBadge(past, {-330, 0}));
    widgets::AddImage(At("Check", past, {340, 0}, {110, 110}), "DailyGift_Check");
    slate->Spawn_Past = TileRow("Rewards", past, {0, 0}, {520, 220});
    slate->PastGO = past;

    GameObject* coming = widgets::Stretch("Upcoming", card);
    widgets::AddImage(coming, "DailyGift_CardLocked", {.sliced = true});
    slate->DayTexts.emplace_back(DayBadge(coming, {-330, 0}));
    widgets::AddImage(At("Lock", coming, {340, 0}, {110, 110}), "DailyGift_Lock");
    slate->Spawn_UpComing = TileRow("Rewards", coming, {0, 0}, {520, 220});
    slate->UpcomingGO = coming;

    // These positions suit the TALL height, not the SHORT one the card is built with. The tap text
    // at y -245 reaches down to -280, inside the 315 of half a tall card but far outside the 170
    // of a short one, so the card must be made tall when this look is shown.
    GameObject* now = widgets::Stretch("Current", card);
    widgets::AddImage(now, "DailyGift_CardOpen", {.sliced = true});
    slate->DayTexts.emplace_back(DayBadge(now, {-330, 215}));
    Localized(At("Title", now, {60, 225}, {560, 80}), "<DAILYGIFT_TODAY>", Look(50, 3), kWhite);
    widgets::AddImage(At("Present", now, {0, 40}, {260, 260}), "DailyGift_Box", {.preserveAspect = true});
    // Only 220 wide, enough for a single tile of 200, because the row stands beside the present
    // instead of across the card.
    slate->Spawn_Current = TileRow("Rewards", now, {230, -60}, {220, 220});
    Localized(At("Tap", now, {0, -245}, {760, 70}), "<DAILYGIFT_TAP>", Look(44, 0), kBrown);
    slate->CurrentGO = now;

    // The tile template, kept hidden under the card.
    GameObject* templates = At("TileTemplate", card, {0, 0}, {200, 200});
    slate->Original_Reward = BuildTile(templates);
    templates->SetActive(false);
    return slate;
}

// Builds the pop-up under the given root. Children added later are drawn over earlier ones, so the
// order here matters: shade, window, then within the window the days, the fade over them and the
// sparkles.
void BuildDailyGiftPopUp(GameObject* root) {
    widgets::AddScreenCanvas(root, 500);
    auto* cg = root->AddComponent<engine::CanvasGroup>();
    // The shade fills the screen and takes the taps beside the window, which would otherwise reach
    // what lies behind.
    widgets::AddImage(widgets::Stretch("Shade", root), "White", {.color = kShade, .raycastTarget = true});
    GameObject* window = At("Window", root, {0, -20}, {980, 1720});
    widgets::AddImage(window, "PanelPurple", {.sliced = true, .raycastTarget = true});

    GameObject* ribbon = At("Ribbon", window, {0, 800}, {820, 190});
    widgets::AddImage(ribbon, "Offer_Ribbon", {.sliced = true});
    engine::Image* shadow = widgets::AddImage(At("Shadow", ribbon, {0, 14}, {560, 96}), "White",
                                              {.color = {0.55f, 0.06f, 0.12f, 0.2f}});
    Localized(At("Title", ribbon, {0, 18}, {600, 110}), "<DAILYGIFT>", Look(64, 3), kWhite);

    GameObject* closeGo = At("CloseButton", window, {420, 790}, {130, 130});
    widgets::AddImage(closeGo, "Button_Red", {.sliced = true, .raycastTarget = true});
    TButton* close = widgets::AddAnimatedButton(closeGo);
    widgets::AddImage(At("Icon", closeGo, {0, 2}, {70, 70}), "Icon_Close");

    Localized(At("Hint", window, {0, 650}, {860, 100}), "<DAILYGIFT_HINT>", Look(38, 2, true), kGold);
    GameObject* reset = At("ResetHint", window, {0, -800}, {860, 60});
    Localized(reset, "<DAILYGIFT_RESET>", Look(30, 2, true), kWhite);

    // The days: a masked, draggable column, the last day on top.
    GameObject* view = At("Days", window, {0, -60}, {kCardWidth + 40, kViewHeight});
    // As a raycast target, the faint backing lets a drag begin in the gaps between cards too.
    widgets::AddImage(view, "White", {.color = {0, 0, 0, 0.18f}, .raycastTarget = true});
    view->AddComponent<engine::RectMask2D>();
    // Hangs from the view's top edge with no height of its own; the column's height comes from its
    // cards. One tall and two short cards need 20 + 630 + 30 + 340 + 30 + 340 + 20 = 1410, more
    // than the view's 1320, so they scroll.
    GameObject* content = widgets::Node("Content", view, {0.5f, 1}, {0, 0}, {kCardWidth, 0});
    auto* scroll = widgets::AddDraggedColumn(view, content, {.spacing = 30, .padTop = 20, .padBottom = 20});

    // In front of the days while they fade in.
    engine::Image* fade = widgets::AddImage(widgets::Stretch("Fade", view), "White", {.color = kWindow});
    // Starts with alpha 0, so the sparkles stay unseen until the panel fades them in.
    engine::Image* sparkles = widgets::AddImage(At("Sparkles", window, {0, 800}, {940, 230}), "DailyGift_Sparkles",
                                                {.color = {1, 1, 1, 0}});

    // The card template sits under the root and not in the content, so it takes no place in the
    // column; being inactive, it is not drawn either.
    GameObject* templates = At("Templates", root, {0, 0}, {kCardWidth, DailyGiftSlate::SHORT});
    DailyGiftSlate* cardTemplate = BuildCard(templates);
    templates->SetActive(false);

    // Added once the whole tree stands, since the fields below point into it. A new reference
    // field must also be handled in the panel's RemapReferences, or a copy would keep pointing
    // into the template.
    auto* popup = root->AddComponent<DailyGiftPanelUI>();
    popup->AndroidBackClosable = true;
    popup->myCG = cg;
    popup->scrollRect = scroll;
    popup->fadeImage = fade;
    popup->particles = sparkles;
    popup->whiteText = reset;
    popup->redShadow = shadow;
    popup->OriginalSlate = cardTemplate;
    popup->CloneTo = content;
    popup->closeBtn = close;
}

}  // namespace

// Hands over the builder under the TEMPLATE path, so this must run before the pop-up is first
// requested.
void RegisterDailyGiftPopUp() { engine::Resources::RegisterTemplate(DailyGiftPanelUI::TEMPLATE, BuildDailyGiftPopUp); }

namespace daily_gift_button {

// Returns null without a canvas. Each call builds another button, so call it once per home canvas.
DailyGiftUI* Attach(GameObject* homeCanvas) {
    if (!homeCanvas) return nullptr;
    // Below the coins, left of the side menu's button.
    GameObject* go = widgets::Node("DailyGiftButton", homeCanvas, {1, 1}, {-312, -215}, {250, 84});
    // Kept inactive while it is put together: DailyGiftUI::Awake binds the click only once, and if
    // it ran before `button` is set, taps would do nothing.
    go->SetActive(false);
    widgets::AddImage(go, "DailyGift_Button", {.sliced = true, .raycastTarget = true});
    TButton* button = widgets::AddAnimatedButton(go);
    GameObject* glow = widgets::Stretch("Ready", go);
    widgets::AddImage(glow, "DailyGift_ButtonReady", {.sliced = true});
    widgets::AddImage(At("Icon", go, {-84, 4}, {76, 76}), "DailyGift_Box", {.preserveAspect = true});
    // The ready text covers y -35 to 35, the same area that the waiting caption and the timer
    // share between them. They would overlap if shown together, and Show keeps one set hidden.
    engine::Label* ready = Localized(At("ReadyText", go, {38, 0}, {160, 70}), "<DAILYGIFT_READY>", Look(38, 3), kWhite);
    engine::Label* waiting =
        Localized(At("NextText", go, {38, 18}, {160, 32}), "<DAILYGIFT_NEXT>", Look(24, 2), kGold);
    engine::Label* timer = widgets::AddLabel(At("Timer", go, {38, -14}, {160, 40}), "", Look(32, 2), kWhite);
    // CheatButton is left unset, which Show tolerates because it checks each reference before use.
    auto* ui = go->AddComponent<DailyGiftUI>();
    ui->button = button;
    ui->GiftReadyButton = glow;
    ui->GiftReadyText = ready;
    ui->GiftNotReadyText = waiting;
    ui->TimerText = timer;
    // All references are in place now, so enabling the button can bind the tap and ask for the
    // gift's state.
    go->SetActive(true);
    return ui;
}

}  // namespace daily_gift_button
