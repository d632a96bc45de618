/*
 * Gives the map's tile buttons their look and click behaviour, and lets each page find its parts
 * and change its drawing order. A tile subscribes to the manager's start event 2 in Awake; the
 * event brings the table of states, from which the tile copies its own entry and draws it. The
 * copy is kept so that enabling the tile later can restart or stop its animation without a new
 * event. Clicks travel through OnTileClicked to the manager, which is held weakly.
 */
#include "menus/levelsmap/TileButtons.h"

#include "engine/Log.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/levelsmap/LevelsMenuManager.h"
#include "ui/placement/RectPlacement.h"
#include "ui/widgets/TButton.h"

// ---- tile buttons ----------------------------------------------------------------------------

void TileButtonSlate_Template::Awake() {
    LevelsMenuManager_Template* m = LevelsMenuManager_Template::i();
    if (!m) return;
    engine::Weak<TileButtonSlate_Template> self(this);
    startToken_ = m->OnStartLevelsMenu_2_TilesStart.Add(
        [self](const TileStates& states) {
            if (TileButtonSlate_Template* t = self.Get()) t->InitializeTile(states);
        },
        this);
    subscribed_ = true;
}

// The manager may already be gone here, so it is looked up again; the flag makes a second call
// harmless.
void TileButtonSlate_Template::OnDisable() {
    if (!subscribed_) return;
    if (LevelsMenuManager_Template* m = LevelsMenuManager_Template::i()) m->OnStartLevelsMenu_2_TilesStart.Remove(startToken_);
    subscribed_ = false;
}

void TileButtonSlate_Template::InitializeTile(const TileStates& dictionary) {
    LevelsMenuManager_Template* m = LevelsMenuManager_Template::i();
    if (m) {
        // The cast yields null when this tile is some other subclass of the template, so the
        // manager can be handed a null tile.
        m->RegisterThisTile(TileNumber, dynamic_cast<TileButtonSlate*>(this));
        // The handler of an earlier start is dropped first, otherwise one click would call the
        // manager once for each start.
        OnTileClicked.Remove(clickToken_);
        engine::Weak<LevelsMenuManager_Template> manager(m);
        clickToken_ = OnTileClicked.Add([manager](int tile, const std::vector<int>& levels) {
            if (LevelsMenuManager_Template* live = manager.Get()) live->TileClickedListener(tile, levels);
        });
    }
    // A tile number that is not in the table keeps its previous state and look, though it is
    // registered and clickable all the same.
    if (const TileState* s = dictionary.Find(TileNumber)) {
        myState = *s;
        InitializeTileState(*myState);
    }
}

// The state is not checked here; a locked tile is held back by the Interactable(false) set in
// InitializeTileState.
void TileButtonSlate_Template::Clicked() { OnTileClicked.Invoke(TileNumber, ListOfLevels); }

namespace levelsmap {
// Where an object's centre is on the screen (pixels, origin bottom left): through the camera of
// its canvas when it has one.
engine::Vector2 ScreenCentre(const engine::GameObject* go) {
    const auto* rt = go ? go->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt) return {};
    engine::Vector3 c[4];
    rt->GetWorldCorners(c);
    // Corners 0 and 2 are opposite, so their mean is the centre even for a turned rect: (100, 200)
    // and (300, 260) give (200, 230).
    const engine::Vector3 mid{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, 0};
    const auto* canvas = go->GetComponentInParent<engine::Canvas>();
    const engine::Canvas* root = canvas ? canvas->rootCanvas() : nullptr;
    // The root canvas decides, since a nested canvas draws as its root does. In overlay mode world
    // units already are pixels, so no camera is asked.
    const engine::Camera* cam = root && root->renderMode != engine::Canvas::RenderMode::ScreenSpaceOverlay
                                    ? root->worldCamera.Get()
                                    : nullptr;
    if (!cam) return {mid.x, mid.y};
    const engine::Vector3 s = cam->WorldToScreenPoint(mid);
    return {s.x, s.y};
}
}  // namespace levelsmap

void TileButtonSlate_Template::DumpState(nlohmann::json& out) const {
    out["tile"] = TileNumber;
    const engine::Vector2 at = levelsmap::ScreenCentre(gameObject());
    out["screen"] = {at.x, at.y};
    // -1 marks a tile that has not received a state yet.
    out["state"] = myState ? static_cast<int>(myState->State) : -1;
    engine::Image* img = TileImage.Get();
    out["look"] = img && img->sprite ? img->sprite->name : std::string();
}

void TileButtonSlate::InitializeTileState(const TileState& tileState) {
    // Stopping the animation first means only the unlocked case has to start it again, and a tile
    // leaving that state does not go on pulsing.
    DeactivateAnimator();
    engine::Image* img = TileImage.Get();
    TButton* button = myButton.Get();
    switch (tileState.State) {
        case TileStateEnum::Locked:
            if (img) img->sprite = TileLockedImg;
            if (button) button->Interactable(false);
            break;
        case TileStateEnum::Unlocked: {
            // Fewer looks than beaten levels: the last look stands for the rest.
            if (img && !TileUnlockedImgs.empty()) {
                std::size_t n = tileState.CompletedLevels().size();
                // With 3 looks, 0 beaten levels give look 0 and 5 give min(5, 2) = look 2. The
                // empty check above matters because size() - 1 would wrap round to a huge index.
                img->sprite = TileUnlockedImgs[std::min(n, TileUnlockedImgs.size() - 1)];
            }
            if (button) button->Interactable(true);
            ActivateAnimator();
            break;
        }
        case TileStateEnum::Beated: {
            if (img) img->sprite = TileBeatedImg;
            GameFlow_Template* flow = GameFlow_Template::Existing();
            // Under NextLevelForced a beaten tile cannot be replayed; without a game flow it stays
            // clickable.
            const bool forced = flow && flow->Behaviour.UnlockLevelMode == UnlockLevelModeEnum::NextLevelForced;
            if (button) button->Interactable(!forced);
            break;
        }
    }
}

void TileButtonSlate::ActivateAnimator() {
    engine::Animator* a = TmpltAnimator.Get();
    if (!a) return;
    a->speed = 0.5f;
    a->Play("lowPulse_loop");
}

void TileButtonSlate::DeactivateAnimator() {
    engine::Animator* a = TmpltAnimator.Get();
    if (!a) return;
    a->Play("none");
    // The scale is put back by hand so that the tile does not keep whatever size the pulse had
    // reached.
    if (auto* rt = engine::RectTransform::Of(a->gameObject())) rt->localScale = {1, 1, 1};
    a->Play("none");
}

// Replays the animation that fits the stored state when the object is switched on again; before
// the first start event there is no state and nothing happens.
void TileButtonSlate::OnEnable() {
    if (!myState) return;
    if (myState->State == TileStateEnum::Unlocked)
        ActivateAnimator();
    else
        DeactivateAnimator();
}

void TileButtonSlate::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(LevelText);
    map.RemapField(TileImage);
    map.RemapField(myButton);
    map.RemapField(TmpltAnimator);
}

// ---- pages -----------------------------------------------------------------------------------

TileButtonsPanel* TileButtonsPanel_EditorHelper::Panel() {
    if (!panel) panel = GetComponent<TileButtonsPanel>();
    return panel.Get();
}

std::vector<IIsATile*>& TileButtonsPanel_EditorHelper::TileList() {
    static std::vector<IIsATile*> none;
    TileButtonsPanel* p = Panel();
    // The assignment belongs to the last branch only, so a panel's own list is never cleared. The
    // fallback list is shared by all callers and emptied before each return, so entries added to
    // it do not last.
    return p ? p->TileList : none = {};
}

// Fills only references that are still empty, so those set beforehand are kept.
void TileCanvas::OnEnable() {
    engine::GameObject* go = gameObject();
    if (!myRT) myRT = engine::RectTransform::Of(go);
    if (!myMainCanvas) myMainCanvas = GetComponent<engine::Canvas>();
    if (!myCatmullLine) myCatmullLine = go->GetComponentInChildren<CatmullRomSpline>(true);
    if (!myTileButtonsPanel) myTileButtonsPanel = go->GetComponentInChildren<TileButtonsPanel>(true);
    if (!myTileButtonsPanel_EditorHelper)
        myTileButtonsPanel_EditorHelper = go->GetComponentInChildren<TileButtonsPanel_EditorHelper>(true);
    if (!myBackgroundImageCanvas || !myBackgroundImage) {
        for (engine::GameObject* child : go->Children())
            if (child->Name() == "Image") {
                myBackgroundImageCanvas = child->GetComponent<engine::Canvas>();
                myBackgroundImage = child->GetComponent<engine::Image>();
                break;
            }
    }
}

// The background stays 2 below its page in both orders, and a front page's background (50) still
// lies above a page that was put back (6).
void TileCanvas::UpFrontThisCanvas() {
    if (engine::Canvas* c = myMainCanvas.Get()) c->sortingOrder = 52;
    if (engine::Canvas* c = myBackgroundImageCanvas.Get()) c->sortingOrder = 50;
}

void TileCanvas::PutBackThisCanvas() {
    if (engine::Canvas* c = myMainCanvas.Get()) c->sortingOrder = 6;
    if (engine::Canvas* c = myBackgroundImageCanvas.Get()) c->sortingOrder = 4;
}

bool TileCanvas::HasThisTile(int tileIndex) {
    // Looked up here as well, since the question may come before OnEnable has run on a page that
    // starts switched off.
    if (!myTileButtonsPanel_EditorHelper)
        myTileButtonsPanel_EditorHelper = gameObject()->GetComponentInChildren<TileButtonsPanel_EditorHelper>(true);
    TileButtonsPanel_EditorHelper* h = myTileButtonsPanel_EditorHelper.Get();
    if (!h) {
        engine::LogError("TileCanvas: Error, EditorHelper not found!");
        return false;
    }
    // The end is exclusive: a start of 11 with 10 tiles covers 11 to 20.
    return h->StartNumber <= tileIndex && tileIndex < h->StartNumber + h->NumberOfTiles;
}

// Needed for cloned pages: OnEnable skips filled references, so a field left out here could keep
// pointing at the source page's parts, and reordering the clone would then move the source.
void TileCanvas::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(MoneyPositionRT);
    map.RemapField(BackButton);
    map.RemapField(NextButton);
    map.RemapField(myRT);
    map.RemapField(myMainCanvas);
    map.RemapField(myBackgroundImageCanvas);
    map.RemapField(myBackgroundImage);
    map.RemapField(myCatmullLine);
    map.RemapField(myTileButtonsPanel);
    map.RemapField(myTileButtonsPanel_EditorHelper);
}
