// The look of the quest list, built in code: the pop-up's window with its title and close
// button, the scrolling list with its two separators and the empty note, and the row template
// with its four panels.
#include <algorithm>

#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "progression/questscreens/QuestSlate.h"
#include "progression/questscreens/QuestUIManager.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
// Colour channels run from 0 to 1, so byte values are divided by 255: 214 becomes about 0.84.
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kInk{0.1f, 0.12f, 0.25f, 1};
constexpr engine::Color kBrown{0.42f, 0.2f, 0, 1};
constexpr engine::Color kLilac{0.3f, 0.25f, 0.5f, 1};
constexpr engine::Color kShade{0, 0, 0, 0.65f};

// Rows are centred in a list 900 wide, which leaves a margin of 20 on each side.
constexpr float kRowWidth = 860;
constexpr float kListWidth = 900, kListHeight = 1160;

// The text may shrink to half its size but not below 10: size 36 can go down to 18, size 16 stops
// at 10. Without wrap a long text runs over its box sideways instead of breaking.
widgets::TextLook Look(int size, int outline, engine::TextAnchor align = engine::TextAnchor::MiddleCenter,
                       bool wrap = false) {
    return {.size = size,
            .outline = outline,
            .overflow = wrap ? engine::HorizontalWrapMode::Wrap : engine::HorizontalWrapMode::Overflow,
            .align = align,
            .minSize = std::max(10, size / 2),
            .outlineColor = kInk};
}

GameObject* At(const std::string& name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size) {
    return widgets::Node(name, parent, {0.5f, 0.5f}, pos, size);
}

// A panel over the whole row (its height follows the row's).
GameObject* RowPanel(const char* name, GameObject* row, const char* plate) {
    GameObject* panel = widgets::Stretch(name, row);
    widgets::AddImage(panel, plate, {.sliced = true, .raycastTarget = true});
    return panel;
}

// The row's title on the left part of a panel, wrapped over two lines at most and shrunk to fit.
engine::Label* Title(GameObject* panel, float left, float width, engine::Color color) {
    // The node is anchored to the panel's left edge and placed by its centre, hence the half
    // width. A left of 36 and a width of 470 put the centre at 271 and the text from 36 to 506.
    GameObject* go = widgets::Node("Title", panel, {0, 0.5f}, {left + width / 2, 0}, {width, 96});
    return widgets::AddLabel(go, "", Look(36, 0, engine::TextAnchor::MiddleLeft, true), color);
}

// The coin reward on the right: a coin and the amount.
engine::Label* Reward(GameObject* panel) {
    // Anchored to the right edge: the centre lies 95 inside it and the width is 160, so on a row
    // of 860 the reward takes 685 to 845.
    GameObject* reward = widgets::Node("Reward", panel, {1, 0.5f}, {-95, 0}, {160, 80});
    widgets::AddImage(At("Coin", reward, {-50, 0}, {60, 60}), "Coin", {.preserveAspect = true});
    return widgets::AddLabel(At("Amount", reward, {34, 0}, {96, 60}), "", Look(38, 3, engine::TextAnchor::MiddleLeft),
                             kGold);
}

// Builds one row with its four panels lying on top of each other, one for each state of a quest.
// All four are left active here, so the code that fills the slate has to choose which one shows.
QuestSlate* BuildRow(GameObject* parent) {
    GameObject* row = widgets::Node("QuestSlate", parent, {0.5f, 1}, {0, 0}, {kRowWidth, QuestSlate::HEIGHT});
    auto* slate = row->AddComponent<QuestSlate>();
    slate->myRT = engine::RectTransform::Of(row);

    // Active, with progress: title, a progress pill, the reward.
    GameObject* progress = RowPanel("ActiveProgress", row, "Quest_Row_Active");
    slate->Active_Progress_GO = progress;
    slate->Active_Progress_TitleText = Title(progress, 36, 470, kInk);
    GameObject* pill = widgets::Node("Progress", progress, {1, 0.5f}, {-285, 0}, {170, 64});
    widgets::AddImage(pill, "Quest_Progress", {.sliced = true});
    slate->Active_Progress_ProgressText = widgets::AddLabel(widgets::Stretch("Text", pill), "", Look(34, 0), kWhite);
    slate->Active_Progress_MoneyRewardText = Reward(progress);

    // Active, without progress: title and reward.
    GameObject* plain = RowPanel("ActiveNoProgress", row, "Quest_Row_Active");
    slate->Active_NoProgress_GO = plain;
    // With no pill in the way the title can be 640 wide. It ends at 676, just before the reward
    // begins at 685.
    slate->Active_NoProgress_TitleText = Title(plain, 36, 640, kInk);
    slate->Active_NoProgress_MoneyRewardText = Reward(plain);

    // Reward waiting: title and the collect button with the amount.
    GameObject* collect = RowPanel("Collect", row, "Quest_Row_Ready");
    slate->Collect_GO = collect;
    slate->Collect_TitleText = Title(collect, 36, 440, kBrown);
    // Takes 515 to 845 on the row, where the other panels have the reward, so the amount sits
    // inside the button and the title is kept to 440.
    GameObject* button = widgets::Node("CollectButton", collect, {1, 0.5f}, {-180, 0}, {330, 104});
    slate->myButton = widgets::AddSpriteButton(button, "Button_Green");
    widgets::AddImage(At("Coin", button, {-122, 2}, {56, 56}), "Coin", {.preserveAspect = true});
    slate->Collect_MoneyRewardText =
        widgets::AddLabel(At("Text", button, {30, 2}, {236, 70}), "", Look(34, 3), kWhite);
    // Two points without size or picture: they give positions and draw nothing. Both lie at the
    // panel's centre.
    slate->Collect_Initial_Pointing = engine::RectTransform::Of(At("From", collect, {0, 0}, {0, 0}));
    slate->Collect_Final_Pointing = engine::RectTransform::Of(At("To", collect, {0, 0}, {0, 0}));

    // Collected: a check and the title.
    GameObject* done = RowPanel("Completed", row, "Quest_Row_Done");
    slate->Completed_GO = done;
    widgets::AddImage(widgets::Node("Check", done, {0, 0.5f}, {70, 0}, {64, 64}), "Quest_Check");
    slate->Completed_TitleText = Title(done, 124, 700, kLilac);
    return slate;
}

// A separator: a thin band with a caption.
GameObject* Separator(const char* name, GameObject* content, const char* key) {
    // The node is 72 high though the band is just 24, which leaves room for the caption of 60 that
    // lies over the band.
    GameObject* s = widgets::Node(name, content, {0.5f, 1}, {0, 0}, {kRowWidth, 72});
    widgets::AddImage(widgets::Node("Band", s, {0.5f, 0.5f}, {0, 0}, {kRowWidth, 24}), "Quest_Separator",
                      {.sliced = true});
    GameObject* tag = At("Caption", s, {0, 0}, {420, 60});
    widgets::AddImage(tag, "Quest_Progress", {.sliced = true});
    // The label is given the key as well as the text, so it can be translated again; the call
    // below brings it to the selected language.
    auto* caption = widgets::AddLocalizedLabel(widgets::Stretch("Text", tag), key, Localization::TranslateNoError(key),
                                               Look(30, 0), kGold);
    caption->Translate(Localization::SelectedLanguage());
    // Starts hidden, so a separator appears when the list's code turns it on.
    s->SetActive(false);
    return s;
}

void BuildQuestPopUp(GameObject* root) {
    widgets::AddScreenCanvas(root, 500);
    // Covers the whole screen and takes the touches, so a press beside the window does not reach
    // what lies behind the pop-up.
    widgets::AddImage(widgets::Stretch("Shade", root), "White", {.color = kShade, .raycastTarget = true});
    GameObject* window = At("Window", root, {0, -20}, {1000, 1520});
    widgets::AddImage(window, "PanelPurple", {.sliced = true, .raycastTarget = true});
    Template_Animation_UIPanel* panel = widgets::AddAnimatedPanel(window);

    // The window reaches 760 above its centre and the ribbon spans 650 to 830, so it stands 70
    // above the top edge.
    GameObject* ribbon = At("Ribbon", window, {0, 740}, {760, 180});
    widgets::AddImage(ribbon, "Offer_Ribbon", {.sliced = true});
    widgets::AddImage(At("Icon", ribbon, {-250, 18}, {110, 110}), "Icon_Quest", {.preserveAspect = true});
    auto* title = widgets::AddLocalizedLabel(At("Title", ribbon, {40, 18}, {440, 110}), "<QUESTS_TITLE>",
                                             Localization::TranslateNoError("<QUESTS_TITLE>"), Look(70, 4), kWhite);
    title->Translate(Localization::SelectedLanguage());

    // Made after the ribbon, whose right end it overlaps a little: the button begins at 365 and
    // the ribbon ends at 380. As the later sibling it lies on top.
    GameObject* closeGo = At("CloseButton", window, {430, 700}, {130, 130});
    TButton* close = widgets::AddSpriteButton(closeGo, "Button_Red");
    widgets::AddImage(At("Icon", closeGo, {0, 2}, {70, 70}), "Icon_Close");

    // The list: a masked, vertically dragged view of the rows.
    GameObject* well = At("List", window, {0, -50}, {kListWidth + 40, kListHeight + 40});
    // The well is 40 larger than the view both ways, so a frame of 20 shows around the rows.
    widgets::AddImage(well, "Quest_Well", {.sliced = true});
    GameObject* view = At("View", well, {0, 0}, {kListWidth, kListHeight});
    // Invisible, with an alpha of 0, but it takes touches, so a drag that starts between two rows
    // still reaches the view.
    widgets::AddImage(view, "White", {.color = {1, 1, 1, 0}, .raycastTarget = true});
    view->AddComponent<engine::RectMask2D>();
    // Anchored along the view's top edge: the width of 0 means no difference from the view's 900,
    // and the column hangs from the top.
    GameObject* content = widgets::Node("Content", view, {0, 1}, {1, 1}, {0, 0}, {0, kListHeight});
    // With a separator of 72 in first place, the column runs from 20 to 92 and the next entry
    // begins 16 further, at 108.
    auto* scroll = widgets::AddDraggedColumn(view, content, {.spacing = 16, .padTop = 20, .padBottom = 20});
    auto* contentRt = engine::RectTransform::Of(content);

    GameObject* first = Separator("Separator1", content, "<QUESTS_IN_PROGRESS>");
    GameObject* second = Separator("Separator2", content, "<QUESTS_COLLECTED>");
    // A child of the view, not of the content, so the note stays in the middle and takes no place
    // in the column.
    GameObject* empty = At("Empty", view, {0, 0}, {760, 300});
    auto* emptyText = widgets::AddLocalizedLabel(empty, "<QUESTS_EMPTY>", Localization::TranslateNoError("<QUESTS_EMPTY>"),
                                                 Look(44, 3, engine::TextAnchor::MiddleCenter, true), kWhite);
    emptyText->Translate(Localization::SelectedLanguage());
    empty->SetActive(false);

    GameObject* templates = At("Templates", root, {0, 0}, {kRowWidth, 0});
    QuestSlate* row = BuildRow(templates);
    // Hides the template through its parent. The row itself stays active, so a copy put under the
    // content shows without being switched on.
    templates->SetActive(false);

    // Added last, when the parts it refers to exist and its fields can be filled in one go.
    auto* popup = root->AddComponent<QuestUIManager>();
    popup->AndroidBackClosable = true;
    popup->AnimPanel = panel;
    popup->OriginalSlate = row;
    popup->ContentToSpawnIn = contentRt;
    popup->ScrollView = scroll;
    popup->Separador1 = first;
    popup->Separador2 = second;
    popup->EmptyText = empty;
    popup->CloseButton = close;
}

}  // namespace

// Has to run before the pop-up is asked for under this template name.
void RegisterQuestPopUp() { engine::Resources::RegisterTemplate(QuestUIManager::TEMPLATE, BuildQuestPopUp); }
