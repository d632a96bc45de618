// The levels-map camera: wiring, start-up, orientation, page stretching and visibility, the
// current page and the per-frame step. Page changes, zoom and scripted moves are in
// ScrollManagerPages.cpp; drag, glide and bounds in ScrollManagerDrag.cpp.
#include "menus/levelsmap/camera/LevelsMenuScrollManager.h"

#include <cmath>
#include <limits>

#include "engine/Screen.h"
#include "engine/gfx/UISystem.h"
#include "framework/tables/DBReader.h"
#include "menus/levelsmap/camera/MapLine.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/popups/PopUps.h"

using namespace engine;

// ---- MapPage -----------------------------------------------------------------

MapPage MapPage::Of(GameObject* page) {
    // The record gets just the page object and its map line. HasThisTile, UpFrontThisCanvas,
    // PutBackThisCanvas and MoneyPositionRT stay empty until the caller sets them. A null page
    // gives a record whose rt() is null and whose active() is false.
    MapPage p;
    p.object = page;
    if (page) p.myMapLine = page->GetComponentInChildren<MapLine>(true);
    return p;
}

// Resolved through the weak reference on each call, so a destroyed page gives null. Callers test
// the result before using it.
RectTransform* MapPage::rt() const {
    GameObject* g = object.Get();
    return g ? RectTransform::Of(g) : nullptr;
}

bool MapPage::active() const {
    GameObject* g = object.Get();
    return g && g->ActiveSelf();
}

// Compares with the object's own active flag first, so the repeated visibility passes below do not
// switch a page that is already in the wanted state. It is const because it changes the page
// object, not the record.
void MapPage::SetActive(bool on) const {
    if (GameObject* g = object.Get(); g && g->ActiveSelf() != on) g->SetActive(on);
}

ScrollManager_CustomAnimationParameters ScrollManager_CustomAnimationParameters::PageForm(
    std::vector<Weak<RectTransform>> pages, int to, int from) {
    ScrollManager_CustomAnimationParameters p;
    p.MoveToPage = true;
    p.ListOfPages = std::move(pages);
    p.IndexToGoTo = to;
    p.IndexToGoFrom = from;
    return p;
}

// IndexToGoTo and IndexToGoFrom keep their default of 0 here and carry no meaning, since
// MoveToPage is false. The page form likewise leaves TargetZoom at -3.
ScrollManager_CustomAnimationParameters ScrollManager_CustomAnimationParameters::PositionForm(
    std::vector<Weak<RectTransform>> pages, Vector3 position, float zoom) {
    ScrollManager_CustomAnimationParameters p;
    p.MoveToPage = false;
    p.ListOfPages = std::move(pages);
    p.MoveToPosition = position;
    p.TargetZoom = zoom;
    return p;
}

// ---- Derived values ----------------------------------------------------------

const MapPage* LevelsMenuScrollManager_Template::currentPage() {
    auto& pages = TileCanvases();
    if (currentPageIndex < 0 || currentPageIndex >= static_cast<int>(pages.size())) return nullptr;
    return &pages[static_cast<std::size_t>(currentPageIndex)];
}

Camera* LevelsMenuScrollManager_Template::MainCamera() const {
    if (Camera* own = GetComponent<Camera>()) return own;
    return Camera::main();
}

Vector3 LevelsMenuScrollManager_Template::ViewportToWorld(float vx, float vy) const {
    Camera* cam = MainCamera();
    if (!cam) return {};
    return cam->ScreenToWorldPoint(cam->ViewportToScreenPoint({vx, vy, 0}));
}

// Half the visible world size, taken as the distance from the view's centre to its bottom left
// corner. A view 16 units wide and 9 high gives {8, 4.5}. Without a camera both points are zero,
// and so is the result.
Vector2 LevelsMenuScrollManager_Template::HalfCamera() const {
    Vector3 c = ViewportToWorld(0.5f, 0.5f), bl = ViewportToWorld(0, 0);
    return {c.x - bl.x, c.y - bl.y};
}

Vector3 LevelsMenuScrollManager_Template::position() const {
    GameObject* g = gameObject();
    return g ? RectTransform::Of(g)->position() : Vector3{};
}

// Keeps z as it is, because scrolling moves the camera in the page plane alone.
void LevelsMenuScrollManager_Template::SetPositionXY(float x, float y) {
    RectTransform* rt = RectTransform::Of(gameObject());
    Vector3 p = rt->position();
    rt->SetPosition({x, y, p.z});
}

// Looks in order at the cached reference, the shared instance and this object's own component, and
// adds a new component as the last resort. The cache is weak, so the search runs again once the
// found one is gone.
ResolutionChecker* LevelsMenuScrollManager_Template::GetResolutionChecker() {
    if (ResolutionChecker* r = resolutionChecker.Get()) return r;
    ResolutionChecker* r = ResolutionChecker::i();
    if (!r) r = GetComponent<ResolutionChecker>();
    if (!r) r = gameObject()->AddComponent<ResolutionChecker>();
    resolutionChecker = r;
    return r;
}

// ---- Wiring and start ----------------------------------------------------------

void LevelsMenuScrollManager_Template::Awake() {
    // The first live camera of the derived class takes the static slot, and later ones leave it
    // alone. The cast keeps a plain template component from registering.
    if (!instance_.Get() && dynamic_cast<LevelsMenuScrollManager*>(this)) instance_ = this;
}

void LevelsMenuScrollManager_Template::OnDisable() {
    if (!subscribed_) return;
    subscribed_ = false;
    // Every subscription of this component carries it as owner; remove them all.
    while (ResolutionChecker::OnOrientationChanged.Remove(this)) {
    }
    // This signal can hold two listeners of this owner, the stretch and the re-bound, so a single
    // Remove would not be enough.
    while (ResolutionChecker::OnAfterScreenModeChanged.Remove(this)) {
    }
    while (TouchManager::OnSwipeDetected.Remove(this)) {
    }
}

void LevelsMenuScrollManager_Template::OnDestroy() {
    // Calling OnDisable again does no harm, since subscribed_ makes a second pass return at once.
    // The slot is cleared just when it points here, so destroying a second camera does not
    // unregister the first.
    OnDisable();
    if (instance_.Get() == this) instance_.Reset();
}

void LevelsMenuScrollManager_Template::LevelsMenu_1_Orientation_Listener() {
    for (auto& p : TileCanvases_Portrait) p.SetActive(true);
    for (auto& p : TileCanvases_Landscape) p.SetActive(true);
}

void LevelsMenuScrollManager_Template::LevelsMenu_4_ScrollManagerStart() {
    GetResolutionChecker();
    subscribed_ = true;
    ResolutionChecker::OnOrientationChanged.Add([this](Orientation o) { OnOrientationChanged(o); }, this);
    // Calls the listener directly and not through OnOrientationChanged, so the first layout is
    // applied even while NoOrientationChange is set.
    OrientationChangedListener(ResolutionChecker::ScreenOrientation);
    UISystem::Get().UpdateLayout();
    if (StretchCanvasToScreen) {
        StretchCanvases();
        ResolutionChecker::OnAfterScreenModeChanged.Add([this](Orientation o) { StrechCanvasListener(o); },
                                                        this);
    }
    // A turned screen takes the bounds of its own orientation (they are made per orientation
    // and would otherwise stay an empty rect at the origin): after the pages are stretched.
    ResolutionChecker::OnAfterScreenModeChanged.Add([this](Orientation o) { ReBoundAfterTurn(o); }, this);
    // These conditions are read once, here. Changing Mode or Fixed_UseSwipe later, or creating the
    // TouchManager after this call, does not add the swipe listener.
    if (Mode == ScrollManagerScrollModeEnum::Fixed && Fixed_UseSwipe && TouchManager::i())
        TouchManager::OnSwipeDetected.Add([this](Swipe s, Vector2 v) { OnSwipeDetected(s, v); }, this);
    if (Mode == ScrollManagerScrollModeEnum::FreeScrollBETA) {
        ReBound();
        SetDefaultPosition(ResolutionChecker::ScreenOrientation);
        SetDefaultZoom(ResolutionChecker::ScreenOrientation);
    } else {
        InitializeFixedMode();
    }
    // Comes last because it works from what the branch above has left: the camera's position in
    // free scroll, the active page in fixed mode.
    ResolveCurrentPage();
}

void LevelsMenuScrollManager_Template::ReBoundAfterTurn(Orientation) {
    if (Mode != ScrollManagerScrollModeEnum::FreeScrollBETA) return;
    ReBound();
    ResolveCurrentPage();
}

// ---- Orientation ----------------------------------------------------------------

void LevelsMenuScrollManager_Template::OnOrientationChanged(Orientation o) {
    if (!NoOrientationChange) OrientationChangedListener(o);
}

void LevelsMenuScrollManager_Template::ForceOrientationChanged() {
    // Replays the current orientation through the same gate, so NoOrientationChange still holds it
    // back.
    OnOrientationChanged(ResolutionChecker::ScreenOrientation);
}

void LevelsMenuScrollManager_Template::OrientationChangedListener(Orientation o) {
    if (!Auto_Orientate) return;
    auto& other = o == Orientation::Landscape ? TileCanvases_Portrait : TileCanvases_Landscape;
    auto& own = o == Orientation::Landscape ? TileCanvases_Landscape : TileCanvases_Portrait;
    for (auto& p : other) p.SetActive(false);
    for (auto& p : own) p.SetActive(true);
    // Narrows the list just switched on to the pages around currentPageIndex: one neighbour on
    // each side in free scroll, none in fixed mode. It picks its list by
    // ResolutionChecker::ScreenOrientation and not by o, so the two must already agree when this
    // runs.
    DisableEnableCanvases(Mode == ScrollManagerScrollModeEnum::FreeScrollBETA ? 1 : 0);
    if (GameObject* g = OverlayCanvas_Landscape.Get()) g->SetActive(o == Orientation::Landscape);
    if (GameObject* g = OverlayCanvas_Portrait.Get()) g->SetActive(o == Orientation::Portrait);
}

// ---- Pages ----------------------------------------------------------------------

void LevelsMenuScrollManager_Template::StretchCanvases() {
    // The lower limit of 1 keeps the ratio below from dividing by zero when the screen reports no
    // size.
    const float w = static_cast<float>(std::max(1, Screen::Width()));
    const float h = static_cast<float>(std::max(1, Screen::Height()));
    // The page height stays and the width follows the screen's shape, rounded down. On a 1000 by
    // 500 screen a page 600 high becomes 1200 wide. Only the current orientation's pages are
    // touched, which is why this runs again after a screen mode change.
    for (auto& p : TileCanvases())
        if (RectTransform* rt = p.rt()) rt->sizeDelta.x = std::floor(w / h * rt->sizeDelta.y);
    OnStretchFinished.Invoke();
}

void LevelsMenuScrollManager_Template::StrechCanvasListener(Orientation) {
    StretchCanvases();
}

// Leaves active the pages from currentPageIndex - d to currentPageIndex + d and switches the
// others off. With index 3 and d = 1 these are pages 2, 3 and 4. With index -1 and d = 0 no page
// stays on.
void LevelsMenuScrollManager_Template::DisableEnableCanvases(int d) {
    auto& pages = TileCanvases();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        pages[static_cast<std::size_t>(i)].SetActive(currentPageIndex - d <= i && i <= currentPageIndex + d);
}

void LevelsMenuScrollManager_Template::ResolveCurrentPage() {
    auto& pages = TileCanvases();
    if (Mode == ScrollManagerScrollModeEnum::FreeScrollBETA) {
        if (pages.empty()) return;  // nothing to follow
        Vector3 cam = position();
        // Finds the page whose position is nearest to the camera. With pages at y = 0, 10 and 20
        // and the camera at y = 14, all at the same x, the distances are 14, 4 and 6, so index 1
        // wins. On a tie the lower index stays, and if no page has a rect the old index is kept.
        float best = std::numeric_limits<float>::infinity();
        int index = currentPageIndex;
        for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
            RectTransform* rt = pages[static_cast<std::size_t>(i)].rt();
            if (!rt) continue;
            Vector3 p = rt->position();
            float d = std::hypot(p.x - cam.x, p.y - cam.y);
            if (d < best) {
                best = d;
                index = i;
            }
        }
        currentPageIndex = index;
        DisableEnableCanvases(1);
    } else {
        // In fixed mode the page states decide the index: the first active page wins, and the call
        // below turns off any other. The index stays -1 when none is active, and currentPage() is
        // then null.
        currentPageIndex = -1;
        for (int i = 0; i < static_cast<int>(pages.size()); ++i)
            if (pages[static_cast<std::size_t>(i)].active()) {
                currentPageIndex = i;
                break;
            }
        DisableEnableCanvases(0);
    }
}

// ---- Per frame --------------------------------------------------------------------

void LevelsMenuScrollManager_Template::Update() {
    if (Mode == ScrollManagerScrollModeEnum::FreeScrollBETA) {
        // A free-scroll map without pages has nothing to move over.
        if (TileCanvases().empty()) return;
        Pinch();
        Touch();
    }
    // The easing steps run in both modes and after the input, so they work with what this frame's
    // pinch and drag have set.
    LerpToPosition();
    LerpToZoom();
}

// ---- Settings and state ------------------------------------------------------------

void LevelsMenuScrollManager_Template::ApplySettings(const nlohmann::json& s) {
    // Only fields are written here. The start step reads Mode, Fixed_UseSwipe and
    // StretchCanvasToScreen when it subscribes, so apply the settings before it. A value of the
    // wrong type leaves its field unchanged.
    if (!s.is_object()) return;
    auto num = [&](const char* key, float& field) {
        if (auto it = s.find(key); it != s.end() && it->is_number()) field = it->get<float>();
    };
    auto flag = [&](const char* key, bool& field) {
        if (auto it = s.find(key); it != s.end() && it->is_boolean()) field = it->get<bool>();
    };
    // The enum settings accept the name or the number, as in "Fixed" or 0. An unknown value
    // matches neither test and keeps the current setting.
    if (auto it = s.find("Mode"); it != s.end()) {
        if (*it == "FreeScrollBETA" || *it == 1) Mode = ScrollManagerScrollModeEnum::FreeScrollBETA;
        if (*it == "Fixed" || *it == 0) Mode = ScrollManagerScrollModeEnum::Fixed;
    }
    if (auto it = s.find("FixedAnimation"); it != s.end()) {
        if (*it == "Instant" || *it == 0) FixedAnimation = ScrollManagerFixedAnimations::Instant;
        if (*it == "PageTurns_Right" || *it == 1) FixedAnimation = ScrollManagerFixedAnimations::PageTurns_Right;
    }
    if (auto it = s.find("ScrollOrientation"); it != s.end()) {
        if (*it == "Vertical" || *it == 0) ScrollOrientation = LevelsMenuScrollOrientation::Vertical;
        if (*it == "Horizontal" || *it == 1) ScrollOrientation = LevelsMenuScrollOrientation::Horizontal;
    }
    num("Fixed_PageTurnSpeed", Fixed_PageTurnSpeed);
    flag("Fixed_UseSwipe", Fixed_UseSwipe);
    flag("Fixed_UsePageButtons", Fixed_UsePageButtons);
    flag("Auto_Orientate", Auto_Orientate);
    flag("StretchCanvasToScreen", StretchCanvasToScreen);
    num("Max_Portrait_Zoom", Max_Portrait_Zoom);
    flag("Bounds_To_Portrait_Zoom", Bounds_To_Portrait_Zoom);
    num("Min_Portrait_Zoom", Min_Portrait_Zoom);
    num("Zoom_Speed_Portrait", Zoom_Speed_Portrait);
    num("Max_Landscape_Zoom", Max_Landscape_Zoom);
    flag("Bounds_To_Landscape_Zoom", Bounds_To_Landscape_Zoom);
    num("Min_Landscape_Zoom", Min_Landscape_Zoom);
    num("Zoom_Speed_Landscape", Zoom_Speed_Landscape);
    flag("Inertia", Inertia);
    num("InertiaLifetime", InertiaLifetime);
    num("InertiaThreshold", InertiaThreshold);
    num("MaximunInertia", MaximunInertia);
    flag("UseLerp", UseLerp);
    num("LerpSpeed", LerpSpeed);
    num("Animating_Default_Speed", Animating_Default_Speed);
    flag("Can_Skip_Animation_Default", Can_Skip_Animation_Default);
}

void LevelsMenuScrollManager_Template::DumpState(nlohmann::json& out) const {
    // The cast is needed because CameraSize(), bounds() and TileCanvases() are not const. The last
    // two give the current orientation's values.
    auto* self = const_cast<LevelsMenuScrollManager_Template*>(this);
    Vector3 p = position();
    out["Mode"] = Mode == ScrollManagerScrollModeEnum::Fixed ? "Fixed" : "FreeScrollBETA";
    out["currentPageIndex"] = currentPageIndex;
    out["Animating"] = Animating;
    out["AnimatingZoom"] = AnimatingZoom;
    out["isDragging"] = isDragging;
    out["position"] = {p.x, p.y};
    out["LerpPosition"] = {LerpPosition.x, LerpPosition.y};
    out["CameraSize"] = self->CameraSize();
    out["InertiaCurrentPotency"] = {InertiaCurrentPotency.x, InertiaCurrentPotency.y};
    out["gliding"] = inertiaCo.IsRunning();
    out["countDownFromPinch"] = countDownFromPinch;
    const Rect& b = self->bounds();
    out["bounds"] = {b.x, b.y, b.width, b.height};
    out["pages"] = self->TileCanvases().size();
}

// ---- The game's class -----------------------------------------------------------------

LevelsMenuScrollManager* LevelsMenuScrollManager::i() {
    return dynamic_cast<LevelsMenuScrollManager*>(LevelsMenuScrollManager_Template::i());
}

void LevelsMenuScrollManager::GoToNextPage() {
    // While NoOrientationChange is set, forceNextPage lets one forward step through. The flag is
    // used up before the pop-up checks, so a step stopped by a pop-up consumes it too. Going back
    // has no such exception.
    if (NoOrientationChange && !forceNextPage) return;
    forceNextPage = false;
    if (hooks.levelPopUpOpen && hooks.levelPopUpOpen()) return;
    if (PopUp_Template::IsAnyPopUpActive()) return;
    LevelsMenuScrollManager_Template::GoToNextPage();
}

void LevelsMenuScrollManager::GoToPreviousPage() {
    if (NoOrientationChange) return;
    if (hooks.levelPopUpOpen && hooks.levelPopUpOpen()) return;
    if (PopUp_Template::IsAnyPopUpActive()) return;
    LevelsMenuScrollManager_Template::GoToPreviousPage();
}

void LevelsMenuScrollManager::CambiaDePaginaINICIAL() {
    if (Mode != ScrollManagerScrollModeEnum::Fixed) return;
    Profile* profile = ProfileServices::Get().Profile_();
    const int a = profile ? profile->UnlockTileAnimation() : -1;
    int target;
    // A pending unlock of tile 12 opens the page of tile 11, so the map starts where the player
    // was before it. Values below 2, which include the -1 used without a profile, and values above
    // the highest tile fall back to the last unlocked tile, or to 0 when that hook is not set.
    if (a < 2 || a > DBReader_Template::GetMaxTile())
        target = WhereIsThisTile(hooks.lastTileUnlocked ? hooks.lastTileUnlocked() : 0);
    else
        target = WhereIsThisTile(a - 1);
    GoTo_Instant(target, -3);
}

Vector3 LevelsMenuScrollManager::MoneyPosition() {
    // The first active page decides, even if it has no money rect and a later active page does. In
    // free scroll, where neighbours are active too, that is the one with the lowest index. The
    // zero vector stands for no position found.
    for (auto& p : TileCanvases())
        if (p.active()) {
            if (RectTransform* m = p.MoneyPositionRT.Get()) return m->position();
            return {};
        }
    return {};
}
