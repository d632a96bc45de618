// The rank screens' objects: the arenas bar with its experience bar on the home screen, and
// the templates of the ranks list (its two row kinds) and of the rank-up pop-up.
#include "engine/Resources.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "menus/MenuArt.h"
#include "progression/ranks/ArenasUIController.h"
#include "progression/ranks/NewLevelPopUp.h"
#include "progression/ranks/RankScreens.h"
#include "progression/ranks/RanksPopUp.h"
#include "progression/ranks/UIProgressionSystem.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using namespace menu_art;
using engine::GameObject;

namespace {

// Returns the label it was given, so that it can wrap Lbl inside an assignment.
engine::Label* Left(engine::Label* l) {
    l->settings.alignment = engine::TextAnchor::MiddleLeft;
    return l;
}

// The parts every rank row has, placed around a centre `dy` above the row's own.
struct RowParts {
    engine::Label* title;
    engine::Image* arena;
    engine::Image* avatar;
    // `reached` and `locked` stand at the same place in the row; RankUI::SetRankUnlock shows at
    // most one of them.
    GameObject* reached;
    GameObject* locked;
    engine::Label* reachedText;
    engine::Label* lockedText;
};

// The height goes into both the rect and the layout element. RanksPopUp::InitializeRanks adds up
// rect heights before the layout is rebuilt, and the column then takes its heights from the
// element, so the two must agree.
GameObject* RowRoot(GameObject* parent, const std::string& name, float height) {
    GameObject* row = Node(name, parent, {0.5f, 0.5f}, {0, 0}, {RankScreens::kRowWidth, height});
    auto* e = row->AddComponent<engine::LayoutElement>();
    e->preferredHeight = e->minHeight = height;
    GameObject* card = Stretch("Card", row);
    // On a stretched rect this insets the card by 4 at the left and right and 7 at the top and
    // bottom. Neighbouring cards thus stand 14 apart although the column's spacing is 0.
    engine::RectTransform::Of(card)->sizeDelta = {-8, -14};
    Img(card, "Rank_Row", kWhite, true);
    return row;
}

// Builds the part common to both row kinds. Only the vertical places depend on dy: 0 centres the
// part in a plain row, a positive value lifts it to leave room below. The pictures named here are
// placeholders until RankUI::Initialize sets the rank's own.
RowParts RowTop(GameObject* row, float dy) {
    RowParts parts{};
    GameObject* arenaGo = Node("Arena", row, {0, 0.5f}, {150, dy}, {240, 150});
    parts.arena = Img(arenaGo, "Arena_01");
    parts.avatar = Img(Node("Avatar", arenaGo, {0.5f, 0.5f}, {0, -6}, {124, 124}), "Avatar_Dog001");
    parts.title = Left(Lbl(Node("Title", row, {0, 0.5f}, {565, dy + 34}, {540, 60}), "", 44, kGold));
    parts.reached = Node("Reached", row, {0, 0.5f}, {420, dy - 38}, {230, 64});
    Img(parts.reached, "Rank_PointsOn", kWhite, true);
    Img(Node("Star", parts.reached, {0, 0.5f}, {38, 0}, {50, 50}), "Star");
    parts.reachedText = Lbl(Node("Points", parts.reached, {0.5f, 0.5f}, {26, 0}, {150, 54}), "", 34, kInk);
    parts.reachedText->settings.outlineWidth = 0;
    parts.locked = Node("Locked", row, {0, 0.5f}, {420, dy - 38}, {230, 64});
    Img(parts.locked, "Rank_PointsOff", kWhite, true);
    Img(Node("Lock", parts.locked, {0, 0.5f}, {38, 0}, {44, 44}), "Icon_Lock");
    parts.lockedText = Lbl(Node("Points", parts.locked, {0.5f, 0.5f}, {26, 0}, {150, 54}), "", 34);
    return parts;
}

// Takes the base type, so it serves plain rows and rows with an unlock alike; the latter's three
// extra fields are set by the caller.
void Bind(RankUI* ui, const RowParts& p) {
    ui->levelText = p.title;
    ui->backgroundImage = p.arena;
    ui->avatarImage = p.avatar;
    ui->unlockedPointsGO = p.reached;
    ui->lockedPointsGO = p.locked;
    ui->unlockedPoints = p.reachedText;
    ui->lockedPoints = p.lockedText;
}

void BuildRanksPopUp(GameObject* root) {
    MakeCanvasOn(root, 520);
    // As a raycast target the full-screen shade catches the pointer, so clicks beside the window
    // don't reach the screen behind.
    Img(Stretch("Shade", root), "White", kShade)->raycastTarget = true;
    GameObject* window = Node("Window", root, {0.5f, 0.5f}, {0, 0}, {1000, 1660});
    Img(window, "Panel", kWhite, true)->raycastTarget = true;
    Template_Animation_UIPanel* panel = MakePanel(window);
    Lbl(Node("Title", window, {0.5f, 1}, {-30, -95}, {760, 110}), "<RANKS_TITLE>", 64, kGold);
    TButton* close = MakeIconButton(window, "CloseButton", "Icon_Close", {1, 1}, {-40, -40}, {110, 110});

    // The list: a masked view whose content stacks the spacers and the rows.
    GameObject* view = Node("Scroll", window, {0.5f, 0.5f}, {0, -80}, {900, RankScreens::kViewHeight});
    // The faint image also gives the view a surface for the pointer, so a drag can start over a
    // spacer, which has no graphic of its own.
    widgets::AddImage(view, "White", {.color = {0, 0, 0, 0.12f}, .raycastTarget = true});
    view->AddComponent<engine::RectMask2D>();
    GameObject* content = Node("Content", view, {0.5f, 0.5f}, {0, -RanksPopUp::OFFSET}, {RankScreens::kRowWidth, 100});
    auto* crt = engine::RectTransform::Of(content);
    // With the pivot at its bottom the content grows upwards as rows are added and its lower edge
    // stays put. SetContentPosition relies on this. The position is set again after the pivot
    // because it is measured to the pivot.
    crt->pivot = {0.5f, 0};
    crt->anchoredPosition = {0, -RanksPopUp::OFFSET};
    auto* column = content->AddComponent<engine::VerticalLayoutGroup>();
    // Must stay 0: InitializeRanks sums the row heights alone, so any spacing would shift the
    // player's row by one gap for each row below it.
    column->spacing = 0;
    column->childControlWidth = column->childControlHeight = true;
    column->childForceExpandWidth = true;
    // Rows and spacers keep the heights of their layout elements instead of sharing out spare
    // room.
    column->childForceExpandHeight = false;
    column->childAlignment = engine::TextAnchor::LowerCenter;
    content->AddComponent<engine::ContentSizeFitter>()->verticalFit = engine::ContentSizeFitter::PreferredSize;
    auto spacer = [content](const char* name, float h) {
        GameObject* s = Node(name, content, {0.5f, 0.5f}, {0, 0}, {RankScreens::kRowWidth, h});
        auto* e = s->AddComponent<engine::LayoutElement>();
        e->preferredHeight = e->minHeight = h;
        return engine::RectTransform::Of(s);
    };
    // The spacers are ordinary children of the column. Rows added later would push them out of
    // place, so RanksPopUp::SetEmptySpaces moves them back to the ends.
    engine::RectTransform* top = spacer("TopSpace", RankScreens::TopSpace());
    engine::RectTransform* bottom = spacer("BottomSpace", RankScreens::BottomSpace());
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->content = crt;
    scroll->horizontal = false;
    // Off until the entry animation has ended; RanksPopUp turns it on then and off again on
    // closing.
    scroll->inertia = false;
    scroll->movementType = engine::ScrollRect::MovementType::Elastic;

    // Row templates, kept inactive under the pop-up.
    GameObject* plain = RowRoot(root, "RankRow", RankScreens::kRowHeight);
    auto* plainUi = plain->AddComponent<RankUI>();
    Bind(plainUi, RowTop(plain, 0));
    // Kept under the root and not under the content, so the template takes no part in the column's
    // layout.
    plain->SetActive(false);

    GameObject* unlock = RowRoot(root, "RankUnlockRow", RankScreens::kUnlockRowHeight);
    auto* unlockUi = unlock->AddComponent<RankWithUnlockUI>();
    // The row is 330 high, so its edges lie 165 from its centre. Lifted by 62, the arena picture
    // (150 high) spans -13 to 137. The strip, centred 86 above the lower edge and 124 high, spans
    // -141 to -17, which leaves a gap of 4 between them.
    Bind(unlockUi, RowTop(unlock, 62));
    GameObject* strip = Node("Unlock", unlock, {0.5f, 0}, {0, 86}, {800, 124});
    Img(strip, "Rank_Unlock", kWhite, true);
    unlockUi->unlockImage = Img(Node("Picture", strip, {0, 0.5f}, {70, 0}, {100, 100}), "");
    // Unlock pictures may differ in shape; they are fitted into the square without being
    // stretched.
    unlockUi->unlockImage->preserveAspect = true;
    unlockUi->unlockTitle = Left(Lbl(Node("Name", strip, {0, 0.5f}, {450, 24}, {640, 50}), "", 36, kGold));
    engine::Label* desc = Left(Lbl(Node("Description", strip, {0, 0.5f}, {450, -24}, {640, 48}), "", 28, kInk));
    desc->settings.outlineWidth = 0;
    unlockUi->unlockDescription = desc;
    unlock->SetActive(false);

    auto* popup = root->AddComponent<RanksPopUp>();
    popup->AndroidBackClosable = true;
    popup->rankTemplate = plainUi;
    popup->rankUnlockTemplate = unlockUi;
    popup->ranksContent = crt;
    popup->animator = panel;
    popup->closeBtn = close;
    popup->scrollRect = scroll;
    // The order matters: SetEmptySpaces moves entry 0 to the top of the list and entry 1 to its
    // bottom.
    popup->emptySpaces[0] = top;
    popup->emptySpaces[1] = bottom;
}

// Places everything at fixed offsets from the window's edges. Hiding the unlock group therefore
// leaves a gap between arena and button, and nothing moves up to fill it.
void BuildNewLevelPopUp(GameObject* root) {
    MakeCanvasOn(root, 520);
    Img(Stretch("Shade", root), "White", kShade)->raycastTarget = true;
    GameObject* window = Node("Window", root, {0.5f, 0.5f}, {0, 0}, {940, 1260});
    Img(window, "Panel", kWhite, true)->raycastTarget = true;
    Template_Animation_UIPanel* panel = MakePanel(window);
    GameObject* ribbon = Node("Ribbon", window, {0.5f, 1}, {0, -40}, {800, 170});
    Img(ribbon, "Rank_Ribbon", kWhite, true);
    GameObject* heading = Node("Heading", ribbon, {0.5f, 0.5f}, {0, 10}, {600, 100});
    Lbl(heading, "<NEW_RANK>", 64);

    GameObject* arenaGo = Node("Arena", window, {0.5f, 1}, {0, -420}, {780, 400});
    Img(arenaGo, "Frame", kWhite, true);
    engine::Image* arena = Img(Node("Picture", arenaGo, {0.5f, 0.5f}, {0, 0}, {744, 364}), "Arena_01");
    // Added after the picture, so the half-transparent band is drawn over it and keeps the arena's
    // name readable.
    GameObject* nameBand = Node("NameBand", arenaGo, {0.5f, 0}, {0, 56}, {744, 96});
    Img(nameBand, "White", engine::Color{0, 0, 0, 0.45f});
    engine::Label* arenaName = Lbl(Node("ArenaName", nameBand, {0.5f, 0.5f}, {0, 0}, {700, 84}), "", 56, kGold);

    GameObject* group = Node("Unlock", window, {0.5f, 1}, {0, -790}, {820, 230});
    Img(group, "Rank_Unlock", kWhite, true);
    // Must stay a direct child of the group: NewLevelPopUp::SetUnlockData hides the picture's
    // parent, and a node in between would leave the frame, caption and texts visible.
    engine::Image* picture = Img(Node("Picture", group, {0, 0.5f}, {110, 0}, {160, 160}), "");
    picture->preserveAspect = true;
    engine::Label* caption = Left(Lbl(Node("Caption", group, {0, 0.5f}, {500, 68}, {560, 50}), "<UNLOCKED>", 34, kInk));
    caption->settings.outlineWidth = 0;
    engine::Label* name = Left(Lbl(Node("Name", group, {0, 0.5f}, {500, 14}, {560, 60}), "", 44, kGold));
    engine::Label* desc = Left(Lbl(Node("Description", group, {0, 0.5f}, {500, -58}, {560, 84}), "", 30, kInk, true));
    desc->settings.outlineWidth = 0;

    TButton* close = MakeButton(window, "CloseButton", "Button_Green", "<CONTINUE>", {0.5f, 0}, {0, 120}, {520, 150}, 56);

    // The qualifier picks the pop-up component; the global NewLevelPopUp is the one that holds the
    // DoOnClose slot.
    auto* popup = root->AddComponent<ranks::NewLevelPopUp>();
    popup->AndroidBackClosable = true;
    popup->animator = panel;
    popup->closeBtn = close;
    popup->unlockName = name;
    popup->unlockDescription = desc;
    popup->unlockImage = picture;
    popup->arenaName = arenaName;
    popup->ArenaBackground = arena;
}

}  // namespace

// Comes to OFFSET - 630. For a row with height h below it, the content's bottom lies OFFSET + h
// under the view's centre, and the row's lower edge OFFSET - 630 + h above that, so at -630. The
// view ends at -670, which leaves the margin of 40 for any row.
float RankScreens::BottomSpace() { return RanksPopUp::OFFSET - kViewHeight / 2 + kRowMargin; }
// 1340 - 40 - 210 = 1090: a plain last row standing 40 above the view's bottom has just enough
// space over it to reach the view's top.
float RankScreens::TopSpace() { return kViewHeight - kRowMargin - kRowHeight; }

void RegisterRankPopUpTemplates() {
    engine::Resources::RegisterTemplate("Ranks/RanksPopUp", BuildRanksPopUp);
    engine::Resources::RegisterTemplate("Ranks/NewLevelPopUp", BuildNewLevelPopUp);
}

namespace arenas_bar {

ArenasUIController* Build(GameObject* homeCanvas) {
    // Under the player card, above the arena card.
    GameObject* bar = Node("ArenasBar", homeCanvas, {0, 1}, {455, -306}, {860, 86});
    Img(bar, "PanelDark", kWhite, true);
    GameObject* flash = Stretch("Flash", bar);
    // Alpha 0 keeps the glow invisible at first; being the bar's first child, it lies behind the
    // other parts.
    Img(flash, "Glow", engine::Color{1, 0.9f, 0.5f, 0});
    GameObject* arenaGo = Node("Arena", bar, {0, 0.5f}, {80, 0}, {130, 74});
    engine::Image* arena = Img(arenaGo, "Arena_01");
    engine::Image* avatar = Img(Node("Avatar", arenaGo, {0.5f, 0.5f}, {0, 0}, {68, 68}), "Avatar_Dog001");
    engine::Label* title = Left(Lbl(Node("Title", bar, {0, 0.5f}, {425, 18}, {530, 46}), "", 36, kGold));

    GameObject* exp = Node("ExpBar", bar, {0, 0.5f}, {425, -21}, {530, 30});
    engine::Label* level = Lbl(Node("Level", exp, {0, 0.5f}, {18, 0}, {40, 30}), "1", 26);
    GameObject* track = Node("Track", exp, {0.5f, 0.5f}, {0, 0}, {430, 22});
    Img(track, "Rank_ExpTrack", kWhite, true);
    GameObject* fillGo = Node("Fill", track, {0, 0.5f}, {0, 0}, {0, 20});
    auto* frt = engine::RectTransform::Of(fillGo);
    // With the pivot on the left edge the fill grows only to the right: a width of 215 would cover
    // the left half of the 430 wide track. It starts at width 0.
    frt->pivot = {0, 0.5f};
    frt->anchoredPosition = {0, 0};
    engine::Image* fill = Img(fillGo, "Rank_ExpFill", kWhite, true);
    engine::Label* next = Lbl(Node("NextLevel", exp, {1, 0.5f}, {-18, 0}, {40, 30}), "2", 26);

    Img(Node("Star", bar, {1, 0.5f}, {-150, 0}, {54, 54}), "Star");
    engine::Label* amount = Left(Lbl(Node("NextLevelAmount", bar, {1, 0.5f}, {-62, 0}, {116, 50}), "", 36));

    auto* anim = bar->AddComponent<engine::Animator>();
    // The bar and the experience bar below share this one animator.
    anim->runtimeAnimatorController = engine::AnimatorController::Load("ArenasBar");
    auto* c = bar->AddComponent<ArenasUIController>();
    c->arenaName = title;
    c->ArenaBackground = arena;
    c->avatar = avatar;
    c->anim = anim;
    c->nextLevelAmount = amount;
    // The bar turns to the new rank in the middle of its rank-up animation.
    engine::Weak<ArenasUIController> weak(c);
    c->onAnimationCompleted.push_back([weak] {
        if (ArenasUIController* a = weak.Get()) a->SetNewLevelData();
    });

    auto* progress = exp->AddComponent<UIProgressionSystem>();
    progress->_levelText = level;
    progress->_nextLevelText = next;
    progress->_expImage = fill;
    progress->isMainProgressionUI = true;
    progress->newLevelAnimator = anim;
    return c;
}

}  // namespace arenas_bar
