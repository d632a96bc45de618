// The look of the challenge screens, built in code: the track pop-up with its step template, and
// the home screen's challenge button on the arena card.
#include <algorithm>

#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "progression/challengescreens/ChallengesPopUp.h"
#include "progression/challengescreens/ChallengesUIController.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kInk{0.1f, 0.12f, 0.25f, 1};
constexpr engine::Color kShade{0, 0, 0, 0.65f};

// The track: a step every kSpacing units, the first kPadding in.
constexpr float kSpacing = 260;
// Steps have no width of their own, so these two numbers alone place them: centres at 150, 410,
// 670 and so on. The pop-up reads both back from the layout group to size the fill bar, so the bar
// meets the steps without a second copy of the values.
constexpr float kPadding = 150;
constexpr float kViewHeight = 560;
// Height of the bar against the middle of the track. The checks, points badges, player tag and
// side pills are placed from it too, so moving the bar moves them along.
constexpr float kBarY = -150;

// The smallest size is half the wanted one but not under 10: a size of 44 may go down to 22, while
// a size of 16 stops at 10.
widgets::TextLook Look(int size, int outline, bool wrap = false) {
    return {.size = size,
            .outline = outline,
            .overflow = wrap ? engine::HorizontalWrapMode::Wrap : engine::HorizontalWrapMode::Overflow,
            .minSize = std::max(10, size / 2),
            .outlineColor = kInk};
}

GameObject* At(const std::string& name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size) {
    return widgets::Node(name, parent, {0.5f, 0.5f}, pos, size);
}

// A points pill: the point token and a number.
engine::Label* PointsPill(GameObject* pill, engine::Image** bone) {
    // The bone image goes back through the out parameter because its sprite changes with the
    // challenge. The number must stay a direct child of the pill: SetPoints hides a step's badge
    // by switching off the label's parent.
    widgets::AddImage(pill, "ChallengePill", {.sliced = true});
    *bone = widgets::AddImage(At("Bone", pill, {-42, 0}, {50, 50}), "Challenge_Bone_Default", {.preserveAspect = true});
    return widgets::AddLabel(At("Points", pill, {22, 0}, {90, 48}), "0", Look(32, 2), kWhite);
}

// One step: the card (tapped to claim), its check on the bar and its points badge below.
ChallengeRewardUI* BuildStep(GameObject* parent) {
    // Zero width is deliberate: the layout group then advances by the spacing only. The card, 220
    // wide, sticks out 110 to both sides, which leaves 40 units between neighbouring cards.
    GameObject* step = widgets::Node("Step", parent, {0, 0.5f}, {0, 0}, {0, kViewHeight});
    auto* ui = step->AddComponent<ChallengeRewardUI>();

    // The plate catches the taps; the face over it shows only while the step waits to be claimed.
    GameObject* card = At("Card", step, {0, 100}, {220, 260});
    widgets::AddImage(card, "ChallengeStep_Locked", {.sliced = true, .raycastTarget = true});
    ui->button = widgets::AddAnimatedButton(card);
    ui->buttonImage = widgets::AddImage(widgets::Stretch("Face", card), "ChallengeStep_Ready", {.sliced = true});

    // Coins and Reward lie on the same spot of the card; SetButtonRewardData switches one on and
    // the other off by the reward's currency.
    GameObject* coins = At("Coins", card, {0, 12}, {200, 220});
    widgets::AddImage(At("Icon", coins, {0, 30}, {120, 120}), "Coin", {.preserveAspect = true});
    ui->coinsGO = coins;
    ui->coinsText = widgets::AddLabel(At("Amount", coins, {0, -62}, {200, 56}), "0", Look(44, 3), kGold);

    GameObject* other = At("Reward", card, {0, 12}, {200, 220});
    ui->defaultGO = other;
    // Sprite and caption start empty because they depend on the reward; they are filled when the
    // step is initialised.
    ui->defaultImage = widgets::AddImage(At("Icon", other, {0, 30}, {140, 140}), "", {.preserveAspect = true});
    ui->defaultText = widgets::AddLabel(At("Name", other, {0, -66}, {204, 60}), "", Look(28, 2, true), kWhite);

    GameObject* claim = At("Claim", card, {0, -112}, {190, 54});
    widgets::AddImage(claim, "ChallengeClaim", {.sliced = true});
    auto* claimText = widgets::AddLocalizedLabel(widgets::Stretch("Text", claim), "<CLAIM>",
                                                 Localization::TranslateNoError("<CLAIM>"), Look(32, 2), kWhite);
    claimText->Translate(Localization::SelectedLanguage());
    // The whole ribbon is stored, not just its text, so that SetButtonImage can hide plate and
    // words together once the step is not claimable.
    ui->claimTextGO = claim;
    // A plain white strip, so that the colour SetCheckState gives it is the colour seen.
    ui->checkBarImage = widgets::AddImage(At("Base", card, {0, -136}, {180, 14}), "White");

    ui->checkImage = widgets::AddImage(At("Check", step, {0, kBarY}, {70, 70}), "ChallengeCheck_Off");

    // PointsPill writes to a raw pointer, while the step keeps its own kind of handle, hence the
    // local in between.
    engine::Image* bone = nullptr;
    ui->pointsText = PointsPill(At("PointsBadge", step, {0, kBarY - 72}, {150, 56}), &bone);
    ui->boneImage = bone;
    return ui;
}

void BuildChallengesPopUp(GameObject* root) {
    widgets::AddScreenCanvas(root, 500);
    // The shade covers the whole screen and takes the taps, so what lies behind the pop-up does
    // not react while it is open.
    widgets::AddImage(widgets::Stretch("Shade", root), "White", {.color = kShade, .raycastTarget = true});
    GameObject* window = At("Window", root, {0, -10}, {1000, 1300});
    widgets::AddImage(window, "PanelPurple", {.sliced = true, .raycastTarget = true});
    Template_Animation_UIPanel* panel = widgets::AddAnimatedPanel(window);

    // The challenge's trophy in its light, under the title ribbon, sparkles rising around it.
    engine::Image* light = widgets::AddImage(At("Light", window, {0, 300}, {460, 460}), "ChallengeLight");
    // Same centre and size as the light, so the sparkles stay within its glow; their birth colour
    // is set per challenge when the pop-up opens.
    GameObject* sparkles = At("Sparkles", window, {0, 300}, {460, 460});
    GameObject* spark = At("Spark", sparkles, {0, 0}, {40, 40});
    widgets::AddImage(spark, "Sparkle");
    GameObject* source = At("Source", sparkles, {0, -150}, {0, 0});
    GameObject* emitterGo = At("Emitter", sparkles, {0, 0}, {0, 0});
    // The emitter is switched off while its component is added and filled in, and on again only
    // when the prefab, parent and source are set, so it does not start half configured.
    emitterGo->SetActive(false);
    auto* fx = emitterGo->AddComponent<UIParticleSystem>();
    fx->particlePrefab = spark;
    fx->particleParent = engine::RectTransform::Of(sparkles);
    fx->emitPosition = engine::RectTransform::Of(source);
    fx->lifeTime = 1.2f;
    fx->velocity = 200;
    fx->spawnQuantity = 1;
    fx->positionVariation = {380, 40};
    // Particles end fully transparent and at 0.4 of their scale, so they fade out rather than
    // vanish at once.
    fx->deathColor = {1, 1, 1, 0};
    fx->deathScale = 0.4f;
    fx->random.emplace(0x5a17u);  // its own stream: the shared draws stay as they were
    fx->emit = true;
    emitterGo->SetActive(true);
    // The trophy, title and bone sprites named in this builder are placeholders; InitializePopUp
    // swaps them for those of the running challenge.
    engine::Image* trophy =
        widgets::AddImage(At("Trophy", window, {0, 300}, {300, 300}), "Challenge_Trophy_Default", {.preserveAspect = true});
    GameObject* ribbon = At("Ribbon", window, {0, 590}, {820, 190});
    widgets::AddImage(ribbon, "Offer_Ribbon", {.sliced = true});
    engine::Image* title = widgets::AddImage(At("Title", ribbon, {0, 16}, {480, 140}), "Challenge_Title_Default",
                                             {.preserveAspect = true});

    GameObject* closeGo = At("CloseButton", window, {430, 580}, {130, 130});
    widgets::AddImage(closeGo, "Button_Red", {.sliced = true, .raycastTarget = true});
    TButton* close = widgets::AddAnimatedButton(closeGo);
    widgets::AddImage(At("Icon", closeGo, {0, 2}, {70, 70}), "Icon_Close");

    engine::Label* earn = widgets::AddLabel(At("EarnBones", window, {0, 86}, {900, 90}), "", Look(44, 3), kGold);

    // The track: a masked, draggable view of the steps over the bar.
    GameObject* view = At("Track", window, {0, -250}, {900, kViewHeight});
    widgets::AddImage(view, "ChallengeTrack", {.sliced = true, .raycastTarget = true});
    // Clips the track to the view, since the content is usually wider than the window.
    view->AddComponent<engine::RectMask2D>();
    // The width of 1000 is only a start value: CalculateContentSize sets the real one from the
    // number of steps. The content is anchored to the middle of the view, so an x of 0 puts its
    // left edge there and an x of -450 puts it on the view's left edge.
    GameObject* content = widgets::Node("Content", view, {0.5f, 0.5f}, {0, 0}, {1000, kViewHeight});
    auto* contentRt = engine::RectTransform::Of(content);
    // With the pivot on the left edge a new width grows to the right only, and x is the start of
    // the track. The centring on the player's points and the limits in Scroll both count on this.
    contentRt->pivot = {0, 0.5f};
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->content = contentRt;
    scroll->viewport = engine::RectTransform::Of(view);
    scroll->horizontal = true;
    scroll->vertical = false;

    // Anchored from the left to the right end of the content, so the bar is as wide as the track
    // whatever its length. CalculateArrowsPosition reads the ends of the track from it.
    GameObject* bar = widgets::Node("ProgressBar", content, {0, 0.5f}, {1, 0.5f}, {0, kBarY}, {0, 40});
    widgets::AddImage(bar, "ChallengeBar_Back", {.sliced = true});
    GameObject* fill = widgets::Node("Fill", bar, {0, 0.5f}, {0, 0}, {0, 30});
    // Left pivot again: SetFillBarSize changes only the width, and the fill must grow from the
    // start of the track.
    engine::RectTransform::Of(fill)->pivot = {0, 0.5f};
    engine::Image* fillImage = widgets::AddImage(fill, "ChallengeBar_Fill", {.sliced = true});

    GameObject* steps = widgets::Node("Steps", content, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto* layout = steps->AddComponent<engine::HorizontalLayoutGroup>();
    layout->spacing = kSpacing;
    layout->padding.left = kPadding;
    layout->childAlignment = engine::TextAnchor::MiddleLeft;
    // Forced expansion would spread spare width between the steps and pull them away from the
    // positions the fill bar is computed for.
    layout->childForceExpandWidth = false;
    layout->childForceExpandHeight = false;

    // Anchored to the content's left edge like the fill, so the fill's width can be used directly
    // as the tag's x.
    GameObject* tag = widgets::Node("PlayerTag", content, {0, 0.5f}, {0, kBarY + 62}, {120, 64});
    widgets::AddImage(tag, "ChallengeTag", {.sliced = true});
    engine::Label* tagPoints = widgets::AddLabel(At("Points", tag, {0, 4}, {110, 50}), "0", Look(34, 2), kWhite);

    // Where the tag went when it is out of sight.
    engine::Image* leftBone = nullptr;
    engine::Image* rightBone = nullptr;
    // The side pills are children of the view, not of the content, so they hold their place while
    // the track moves. At 85 in, a pill 150 wide leaves 10 units to the edge.
    GameObject* leftSide = widgets::Node("LeftSide", view, {0, 0.5f}, {85, kBarY + 62}, {150, 56});
    engine::Label* leftPoints = PointsPill(leftSide, &leftBone);
    GameObject* rightSide = widgets::Node("RightSide", view, {1, 0.5f}, {-85, kBarY + 62}, {150, 56});
    engine::Label* rightPoints = PointsPill(rightSide, &rightBone);

    // More track beyond an edge: an arrow that moves it.
    auto arrow = [&](const char* name, float x, const char* sprite) {
        // The arrows belong to the window because the mask would cut them off inside the view:
        // they are centred 468 out, and the view ends at 450.
        GameObject* a = At(name, window, {x, -250}, {84, 130});
        widgets::AddImage(a, sprite, {.raycastTarget = true});
        return a;
    };
    GameObject* left = arrow("LeftArrow", -468, "ChallengeArrow_Left");
    GameObject* right = arrow("RightArrow", 468, "ChallengeArrow_Right");
    // Awake looks for a TButton on both arrow objects and binds the scrolling to it; without one
    // the arrow would show but do nothing.
    widgets::AddAnimatedButton(left);
    widgets::AddAnimatedButton(right);

    GameObject* templates = At("Templates", root, {0, 0}, {0, kViewHeight});
    ChallengeRewardUI* stepTemplate = BuildStep(templates);
    // Hiding the parent keeps the template out of sight while the template itself stays switched
    // on.
    templates->SetActive(false);

    // These fields point at the objects built above. For a cloned pop-up, RemapReferences turns
    // them to the copy's own objects, so a new reference has to be added here, in the copy
    // constructor and in RemapReferences.
    auto* popup = root->AddComponent<ChallengesPopUp>();
    popup->AndroidBackClosable = true;
    popup->stepTemplate = stepTemplate;
    popup->rewardsParent = steps;
    popup->animator = panel;
    popup->closeBtn = close;
    popup->content = content;
    popup->fillBarImage = fillImage;
    popup->progressBarRT = bar;
    popup->rewardsScrollRect = scroll;
    popup->earnBonesText = earn;
    popup->titleImage = title;
    popup->trophyImage = trophy;
    popup->lightbackImage = light;
    popup->particleSystem = fx;
    popup->contentParent = view;
    popup->playerPos = tag;
    popup->pointsText = tagPoints;
    popup->leftSideGO = leftSide;
    popup->rightSideGO = rightSide;
    popup->leftSidePoints = leftPoints;
    popup->rightSidePoints = rightPoints;
    popup->leftArrow = left;
    popup->rightArrow = right;
    popup->bonesImages = {leftBone, rightBone};
}

// Depth-first search with its own stack, the root included. The child pushed last is visited
// first, so if a name occurs twice the match in the later branch wins. The root must not be null;
// null comes back when nothing matches.
GameObject* FindNamed(GameObject* root, const std::string& name) {
    std::vector<GameObject*> open{root};
    while (!open.empty()) {
        GameObject* go = open.back();
        open.pop_back();
        if (go->Name() == name) return go;
        for (GameObject* c : go->Children()) open.push_back(c);
    }
    return nullptr;
}

}  // namespace

void RegisterChallengesPopUp() {
    engine::Resources::RegisterTemplate(ChallengesPopUp::TEMPLATE, BuildChallengesPopUp);
}

namespace challenge_button {

// Returns null when there is no canvas or no "Arena" below it, so a caller has to check the
// result.
ChallengesUIController* Attach(GameObject* homeCanvas) {
    GameObject* arena = homeCanvas ? FindNamed(homeCanvas, "Arena") : nullptr;
    if (!arena) return nullptr;
    // The holder stays on the screen (it answers the start-up); the button under it shows and hides.
    GameObject* holder = widgets::Node("ChallengesUI", arena, {0.5f, 1}, {0, -222}, {800, 160});
    // Kept off until the controller has its references, then switched on at the end, so that it
    // does not come alive with empty fields.
    holder->SetActive(false);
    GameObject* buttonGo = widgets::Stretch("ChallengeButton", holder);
    widgets::AddImage(buttonGo, "ChallengeButton_Frame", {.sliced = true, .raycastTarget = true});
    TButton* button = widgets::AddAnimatedButton(buttonGo);

    engine::Image* title = widgets::AddImage(At("Title", buttonGo, {-232, 20}, {300, 88}), "Challenge_Title_Default",
                                             {.preserveAspect = true});
    engine::Label* time = widgets::AddLabel(At("TimeLeft", buttonGo, {-232, -46}, {300, 44}), "", Look(30, 2), kWhite);

    // The back is 12 wider than WIDTH and the fill starts 6 in, so a fill of exactly WIDTH leaves
    // a rim of 6 at both ends.
    GameObject* barBack = At("Bar", buttonGo, {178, -24}, {ChallengesUIController::WIDTH + 12, 52});
    widgets::AddImage(barBack, "ChallengeBar_Back", {.sliced = true});
    GameObject* fill = widgets::Node("Fill", barBack, {0, 0.5f}, {6, 0}, {0, 40});
    engine::RectTransform::Of(fill)->pivot = {0, 0.5f};
    engine::Image* fillImage = widgets::AddImage(fill, "ChallengeBar_Fill", {.sliced = true});
    engine::Label* points = widgets::AddLabel(At("Points", barBack, {0, 0}, {360, 48}), "", Look(32, 3), kWhite);
    engine::Image* bone = widgets::AddImage(At("Bone", buttonGo, {-30, -24}, {84, 84}), "Challenge_Bone_Default",
                                            {.preserveAspect = true});
    auto* caption = widgets::AddLocalizedLabel(At("Caption", buttonGo, {178, 36}, {380, 48}), "<CHALLENGE>",
                                               Localization::TranslateNoError("<CHALLENGE>"), Look(34, 2), kGold);
    caption->Translate(Localization::SelectedLanguage());

    // Centred 14 units in from the top right corner, so a badge of 72 juts out 22 over both edges.
    GameObject* badge = widgets::Node("Badge", buttonGo, {1, 1}, {-14, -14}, {72, 72});
    widgets::AddImage(badge, "Badge");
    engine::Label* alert = widgets::AddLabel(widgets::Stretch("Count", badge), "", Look(38, 2), kWhite);

    auto* c = holder->AddComponent<ChallengesUIController>();
    c->challengeBtn = button;
    c->challengeImage = title;
    c->boneImage = bone;
    c->timeLeftText = time;
    c->alertText = alert;
    c->fillBar = fillImage;
    c->pointsText = points;
    holder->SetActive(true);
    return c;
}

}  // namespace challenge_button
