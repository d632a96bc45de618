// The store's view: its canvas, the window with the title, the close and spins buttons, the
// sale's countdown ribbon, the scrolling list with its two sections and the slate templates,
// on the 1080×1920 reference canvas (landscape screens fit it by height).
#include <algorithm>

#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "monetization/purchases/MarketPopUp.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

namespace {

// These colours are multiplied into sprites and text. kClear keeps white in its channels with
// alpha 0, so an image tinted with it is invisible but still present as a graphic.
constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kInk{0.1f, 0.12f, 0.25f, 1};
constexpr engine::Color kBrown{0.45f, 0.24f, 0.04f, 1};
constexpr engine::Color kShade{0, 0, 0, 0.65f};
constexpr engine::Color kClear{1, 1, 1, 0};

// The list: its width, the bundle slates' height, the coin slates' cell.
constexpr float kListWidth = 920;
constexpr float kBundleHeight = 330;
// Three cells of 296 with the grid's two 16-wide gaps make 3 × 296 + 2 × 16 = 920, exactly
// kListWidth. Change the cell width, the gap or the column count together with the list's width,
// or the grid stops filling its row.
constexpr engine::Vector2 kCoinCell{296, 430};

// Anchors the node to its parent's centre, so a position is an offset from the middle with y
// pointing up: {0, 800} in the 1780-high window lies 90 below its top edge.
GameObject* Node(const std::string& name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size) {
    return widgets::Node(name, parent, {0.5f, 0.5f}, pos, size);
}

// A sliced face has to fill whatever rectangle it is given, while an icon has to keep its
// proportions, so preserveAspect is the opposite of sliced.
engine::Image* Img(GameObject* go, const std::string& sprite, bool sliced = false, engine::Color color = kWhite) {
    return widgets::AddImage(go, sprite, {.color = color, .sliced = sliced, .preserveAspect = !sliced});
}

// The smallest font size is half the requested one but not under 10: size 76 may go down to 38,
// and a size of 18 would stop at 10 instead of 9.
widgets::TextLook Look(int size, int outline = 3, engine::Color outlineColor = kInk) {
    return {.size = size,
            .outline = outline,
            .overflow = engine::HorizontalWrapMode::Overflow,
            .minSize = std::max(10, size / 2),
            .outlineColor = outlineColor};
}

engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color = kWhite, int outline = 3) {
    return widgets::AddLabel(go, text, Look(size, outline), color);
}

engine::Label* Key(GameObject* go, const std::string& key, int size, engine::Color color = kWhite, int outline = 3) {
    auto* l = widgets::AddLocalizedLabel(go, key, Localization::TranslateNoError(key), Look(size, outline), color);
    l->Translate(Localization::SelectedLanguage());
    return l;
}

// A square button with an icon on a 9-sliced face.
TButton* IconButton(GameObject* parent, const std::string& name, const std::string& face, const std::string& icon,
                    engine::Vector2 pos, float side) {
    GameObject* go = Node(name, parent, pos, {side, side});
    // The face takes the pointer for the whole square, so a tap on the rim beside the icon counts
    // too. The icon is 62% of the side, about 74 on a button of 120, and sits 4 units high.
    Img(go, face, true)->raycastTarget = true;
    TButton* b = widgets::AddAnimatedButton(go);
    Img(Node("Icon", go, {0, 4}, {side * 0.62f, side * 0.62f}), icon);
    return b;
}

// The price on a green face and, above it, the struck "before" price of a sale.
void PriceParts(GameObject* slate, NewMarketSlate* s, engine::Vector2 pricePos, engine::Vector2 priceSize,
                engine::Vector2 beforePos, int priceFont) {
    GameObject* face = Node("Price", slate, pricePos, priceSize);
    Img(face, "Button_Green", true);
    s->PriceText = Lbl(Node("Text", face, {0, 3}, {priceSize.x - 30, priceSize.y - 16}), "", priceFont);
    GameObject* before = Node("Before", slate, beforePos, {priceSize.x - 20, 48});
    s->PriceText_Discount = Lbl(before, "", 38, kBrown, 0);
    // The strike is a child of the old price's node, so it draws over the text and one SetActive
    // on that node shows or hides both. It is 30 narrower than the node: a price 260 wide gives a
    // node of 240 and a strike of 210.
    widgets::AddImage(Node("Strike", before, {0, 0}, {priceSize.x - 50, 40}), "Market_Strike");
    before->SetActive(false);
}

// The no-ads marker; with a caption under it where the slate has room.
GameObject* NoAdsMarker(GameObject* slate, engine::Vector2 pos, float side, bool caption) {
    GameObject* marker = Node("NoAds", slate, pos, {side, side});
    Img(marker, "Market_NoAds");
    if (caption) Key(Node("Caption", marker, {0, -side / 2 - 12}, {side * 1.8f, 34}), "<MARKET_NO_ADS>", 26, kWhite, 3);
    marker->SetActive(false);
    return marker;
}

// Builds the wide slate, a direct child of the bundles section. It ends inactive so that the
// pattern itself does not show in the list; a copy made from it has to be activated.
NewMarketSlate_Bundle* BundleTemplate(GameObject* parent) {
    GameObject* slate = Node("BundleSlate", parent, {0, 0}, {kListWidth, kBundleHeight});
    Img(slate, "Market_SlateBundle", true)->raycastTarget = true;
    widgets::AddAnimatedButton(slate);
    auto* le = slate->AddComponent<engine::LayoutElement>();
    // The section's column controls its children's height, so the slate's own rectangle does not
    // decide it. Minimum and preferred are equal so that the row keeps 330 even when the column
    // has less room.
    le->preferredHeight = le->minHeight = kBundleHeight;
    le->preferredWidth = kListWidth;
    auto* s = slate->AddComponent<NewMarketSlate_Bundle>();
    s->MainImage = Img(Node("Image", slate, {-315, 18}, {250, 208}), "Market_SpecialOffer");
    // Up to four rewards side by side, each with its amount.
    for (int i = 0; i < 4; ++i) {
        // The centres fall at x = -110, -6, 98 and 202. Icons of 92 in steps of 104 leave gaps of
        // 12, and each amount is a full step wide, so a wider amount would run into its neighbour.
        GameObject* r = Node("Reward" + std::to_string(i), slate, {-110 + i * 104.f, 78}, {92, 92});
        // Icon and amount are appended in the same turn, so index i in boosters and in
        // boostersAmount means the same reward. Keep the two lists in step.
        s->boosters.emplace_back(Img(r, "Star"));
        s->boostersAmount.emplace_back(Lbl(Node("Amount", r, {0, -70}, {104, 48}), "", 42, kWhite));
    }
    PriceParts(slate, s, {290, -92}, {260, 104}, {40, -92}, 48);
    s->NoAdsGO = NoAdsMarker(slate, {385, 92}, 84, true);
    slate->SetActive(false);
    return s;
}

// Builds the narrow coin slate. It needs no LayoutElement, unlike the bundle slate, because the
// grid gives each child its cell size; kCoinCell therefore feeds both this node and the grid.
NewMarketSlate_SingleReward* CoinsTemplate(GameObject* parent) {
    GameObject* slate = Node("CoinsSlate", parent, {0, 0}, kCoinCell);
    Img(slate, "Market_SlateCoins", true)->raycastTarget = true;
    widgets::AddAnimatedButton(slate);
    auto* s = slate->AddComponent<NewMarketSlate_SingleReward>();
    s->MainImage = Img(Node("Image", slate, {12, 92}, {220, 184}), "Market_CoinsSmall");
    GameObject* amount = Node("Amount", slate, {0, -26}, {270, 64});
    s->AmountText = Lbl(amount, "", 56, kGold);
    PriceParts(slate, s, {0, -166}, {256, 88}, {0, -90}, 44);
    s->NoAdsGO = NoAdsMarker(slate, {-106, 168}, 64, false);
    slate->SetActive(false);
    return s;
}

// A section's heading, part of the list's column.
GameObject* Heading(GameObject* content, const std::string& name, const std::string& key) {
    GameObject* h = widgets::Node(name, content, {0.5f, 1}, {0, 0}, {kListWidth, 76});
    auto* le = h->AddComponent<engine::LayoutElement>();
    le->preferredHeight = le->minHeight = 76;
    Key(h, key, 52, kGold);
    return h;
}

// A column or grid the list's content stacks, sized by what it holds.
engine::RectTransform* Section(GameObject* content, const std::string& name, bool grid) {
    // The height of 10 is only a starting value: the fitter below replaces it with the height the
    // section's slates ask for.
    GameObject* go = widgets::Node(name, content, {0.5f, 1}, {0, 0}, {kListWidth, 10});
    if (grid) {
        auto* g = go->AddComponent<engine::GridLayoutGroup>();
        g->cellSize = kCoinCell;
        g->spacing = {16, 24};
        g->constraint = engine::GridLayoutGroup::FixedColumnCount;
        g->constraintCount = 3;
        g->childAlignment = engine::TextAnchor::UpperCenter;
    } else {
        auto* v = go->AddComponent<engine::VerticalLayoutGroup>();
        v->spacing = 24;
        // The column sets its children's width and height from their layout values. Width is
        // stretched to the full column, height is not, so spare height is never shared out among
        // the slates.
        v->childControlWidth = v->childControlHeight = true;
        v->childForceExpandWidth = true;
        v->childForceExpandHeight = false;
    }
    auto* fit = go->AddComponent<engine::ContentSizeFitter>();
    fit->verticalFit = engine::ContentSizeFitter::PreferredSize;
    return engine::RectTransform::Of(go);
}

// Builds the whole store under the given root, back to front: shade, window, header, countdown,
// list. Later siblings draw over earlier ones, so the order of these blocks matters. The NewMarket
// component comes last, when the parts it points to exist.
void BuildMarketPopUp(GameObject* root) {
    widgets::AddScreenCanvas(root, 510);
    // The shade covers the screen and takes the pointer, so taps beside the window do not reach
    // what lies behind it.
    widgets::AddImage(widgets::Stretch("Shade", root), "White", {.color = kShade, .raycastTarget = true});
    GameObject* window = Node("Window", root, {0, 0}, {1000, 1780});
    Img(window, "PanelPurple", true)->raycastTarget = true;
    Template_Animation_UIPanel* panel = widgets::AddAnimatedPanel(window);

    Key(Node("Title", window, {0, 800}, {640, 110}), "<STORE>", 76, kGold);
    TButton* close = IconButton(window, "CloseButton", "Button_Red", "Icon_Close", {415, 800}, 120);
    TButton* spins = IconButton(window, "SpinsButton", "Button_Gold", "Icon_Roulette", {-415, 800}, 120);
    // The badge is a child of the button and moves with it. Centred at 46 with a half-side of 32
    // it reaches 78, so it overhangs the button's corner, at 60, by 18.
    GameObject* badge = Node("SpinsAlert", spins->gameObject(), {46, 46}, {64, 64});
    Img(badge, "Market_SpinsBadge");
    engine::Label* spinsCount = Lbl(Node("Count", badge, {0, 2}, {56, 48}), "0", 36, kWhite, 2);

    // The sale's countdown, under the title.
    GameObject* dto = Node("SaleCountdown", window, {0, 672}, {820, 96});
    Img(dto, "Market_SaleRibbon", true);
    Img(Node("Clock", dto, {-330, 4}, {64, 64}), "Icon_Clock");
    Key(Node("Caption", dto, {-70, 4}, {420, 64}), "<MARKET_SALE_ENDS>", 40, kWhite);
    engine::Label* dtoText = Lbl(Node("Time", dto, {250, 4}, {230, 64}), "00:00:00", 44, kGold);
    // The ribbon starts hidden, and "00:00:00" is a placeholder until DTO_Text is written.
    dto->SetActive(false);

    // The list: a masked view whose content stacks the two sections.
    GameObject* view = Node("Scroll", window, {0, -84}, {kListWidth + 40, 1440});
    // An invisible image that still takes the pointer: without it a drag begun in a gap between
    // slates would find no graphic and would not scroll the list.
    widgets::AddImage(view, "White", {.color = kClear, .raycastTarget = true});
    view->AddComponent<engine::RectMask2D>();
    GameObject* content = widgets::Node("Content", view, {0.5f, 1}, {0, 0}, {kListWidth, 100});
    auto* crt = engine::RectTransform::Of(content);
    // With the pivot on the top edge the content grows downwards when its height changes, so the
    // first heading stays at the top.
    crt->pivot = {0.5f, 1};
    auto* column = content->AddComponent<engine::VerticalLayoutGroup>();
    column->spacing = 18;
    column->padding = {0, 0, 10, 30};
    column->childControlWidth = column->childControlHeight = true;
    column->childForceExpandWidth = true;
    column->childForceExpandHeight = false;
    column->childAlignment = engine::TextAnchor::UpperCenter;
    auto* fit = content->AddComponent<engine::ContentSizeFitter>();
    // The scroll range follows the content's height, so that height has to track the sections.
    // Without this fitter it would stay at 100 and the lower slates would be out of reach.
    fit->verticalFit = engine::ContentSizeFitter::PreferredSize;
    // The column stacks its children in the order they are created, so these four calls fix the
    // order on screen: each heading directly before its section.
    GameObject* bundlesTitle = Heading(content, "BundlesTitle", "<MARKET_BUNDLES>");
    engine::RectTransform* bundles = Section(content, "Bundles", false);
    GameObject* coinsTitle = Heading(content, "CoinsTitle", "<MARKET_COINS>");
    engine::RectTransform* coins = Section(content, "Coins", true);
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->content = crt;
    scroll->horizontal = false;
    scroll->movementType = engine::ScrollRect::MovementType::Clamped;

    // The fields are filled after AddComponent returns, so code that NewMarket runs while it is
    // being added cannot count on them.
    auto* m = root->AddComponent<NewMarket>();
    m->AndroidBackClosable = true;
    m->animator = panel;
    m->closeBtn = close;
    m->spinsBtn = spins;
    m->spinAlertsText = spinsCount;
    m->DTO_GO = dto;
    m->DTO_Text = dtoText;
    m->scrollRectMarket = scroll;
    m->RT_ToSpawn_Bundle = bundles;
    m->RT_ToSpawn_Coins = coins;
    // Each template lives inside the section it belongs to, so a section holds one inactive child
    // before it has any slate. Code that counts or clears a section's children must allow for it.
    m->Original_Bundle = BundleTemplate(bundles->gameObject());
    m->Original_Coins = CoinsTemplate(coins->gameObject());
    m->bundlesTitle = bundlesTitle;
    m->coinsTitle = coinsTitle;
}

}  // namespace

// The builder is local to this file, so this registration is the only way to it. Nothing is built
// here; the function is just stored under the NewMarket template name.
void RegisterMarketPopUp() { engine::Resources::RegisterTemplate(NewMarket::TEMPLATE, BuildMarketPopUp); }
