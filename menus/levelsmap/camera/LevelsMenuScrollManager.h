#pragma once

// The levels map's camera: sits on the main camera's object and moves it over the map's pages.
//
//   auto* cam = GameObject::Create("Main Camera");
//   cam->AddComponent<engine::Camera>();
//   auto* scroll = cam->AddComponent<LevelsMenuScrollManager>();
//   scroll->Mode = ScrollManagerScrollModeEnum::FreeScrollBETA;
//   scroll->TileCanvases_Portrait = {MapPage::Of(page0), MapPage::Of(page1)};
//   scroll->LevelsMenu_1_Orientation_Listener();   // the map's start events 1, 4 and 5
//   scroll->LevelsMenu_4_ScrollManagerStart();
//   scroll->CambiaDePaginaINICIAL();
//
// Two modes. Fixed: one page at a time at the world origin, turned by horizontal swipes, page
// buttons or code, at once or with a sliding page turn. FreeScrollBETA: the pages lie one after
// another in world space; the player drags the camera, it glides on after a release, stays
// inside bounds made from the first and last page, pinches zoom, and scripted moves glide it to
// a point or a page. Everything is frame-driven on the main thread; the per-frame step is
// Update() (pinch, pointer, easing, zoom easing).
//
// The pages are given as MapPage records (the page's canvas object and what the map's tile
// canvas can do); the map manager and its level pop-up are reached through `Hooks`.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Signal.h"
#include "ui/gestures/TouchManager.h"
#include "ui/screen/ResolutionChecker.h"
#include "ui/widgets/TButton.h"

class MapLine;

enum class ScrollManagerScrollModeEnum : int { Fixed = 0, FreeScrollBETA = 1 };
enum class ScrollManagerFixedAnimations : int { Instant = 0, PageTurns_Right = 1 };
enum class LevelsMenuScrollOrientation : int { Vertical = 0, Horizontal = 1 };

// One page of the map as the camera sees it: the page's canvas object (its rect in world
// space) and the tile canvas's own operations.
struct MapPage {
    engine::Weak<engine::GameObject> object;
    std::function<bool(int)> HasThisTile;
    std::function<void()> UpFrontThisCanvas;
    std::function<void()> PutBackThisCanvas;
    engine::Weak<MapLine> myMapLine;
    engine::Weak<engine::RectTransform> MoneyPositionRT;

    static MapPage Of(engine::GameObject* page);
    engine::GameObject* go() const { return object.Get(); }
    engine::RectTransform* rt() const;
    bool active() const;
    void SetActive(bool on) const;
};

// A custom camera move: to a page (page form) or to a position (position form).
struct ScrollManager_CustomAnimationParameters {
    bool MoveToPage = true;
    engine::Vector3 MoveToPosition{};
    float TargetZoom = -3;
    std::vector<engine::Weak<engine::RectTransform>> ListOfPages;
    int IndexToGoTo = 0;
    int IndexToGoFrom = 0;

    static ScrollManager_CustomAnimationParameters PageForm(
        std::vector<engine::Weak<engine::RectTransform>> pages, int to, int from);
    static ScrollManager_CustomAnimationParameters PositionForm(
        std::vector<engine::Weak<engine::RectTransform>> pages, engine::Vector3 position, float zoom);
};

// A signal whose copy starts without listeners (a cloned camera has its own).
struct CopyableSignal : Signal<> {
    CopyableSignal() = default;
    CopyableSignal(const CopyableSignal&) : Signal<>() {}
    CopyableSignal& operator=(const CopyableSignal&) { return *this; }
};

class LevelsMenuScrollManager_Template
    : public engine::ComponentT<LevelsMenuScrollManager_Template> {
  public:
    enum class PlayerCanSkipEnum : int { No = 0, Yes = 1, Default = 2 };

    // What the map's manager and level pop-up tell the camera (filled by the map scene).
    struct Hooks {
        std::function<int()> lastTileUnlocked;   // the last unlocked tile
        std::function<bool()> levelPopUpOpen;    // the level pop-up is open
    };

    bool Editor_References_Extended = false, Editor_Pages_Extended = false,
         Editor_Mode_Extended = false, Editor_Overlay_Extended = false;
    ScrollManagerScrollModeEnum Mode = ScrollManagerScrollModeEnum::Fixed;
    ScrollManagerFixedAnimations FixedAnimation = ScrollManagerFixedAnimations::PageTurns_Right;
    float Fixed_PageTurnSpeed = 1;
    bool Fixed_UseSwipe = true;
    bool Fixed_UsePageButtons = true;
    engine::Weak<TButton> PreviousPageButton_Portrait, NextPageButton_Portrait,
        PreviousPageButton_Landscape, NextPageButton_Landscape;
    bool Auto_Orientate = true;
    bool StretchCanvasToScreen = true;
    std::vector<MapPage> TileCanvases_Portrait, TileCanvases_Landscape;
    engine::Weak<engine::GameObject> OverlayCanvas_Portrait, OverlayCanvas_Landscape;
    LevelsMenuScrollOrientation ScrollOrientation = LevelsMenuScrollOrientation::Vertical;
    engine::Weak<ResolutionChecker> resolutionChecker;
    float Max_Portrait_Zoom = 0;
    bool Bounds_To_Portrait_Zoom = false;
    float Min_Portrait_Zoom = 0;
    float Zoom_Speed_Portrait = 0.5f;
    float Max_Landscape_Zoom = 0;
    bool Bounds_To_Landscape_Zoom = false;
    float Min_Landscape_Zoom = 0;
    float Zoom_Speed_Landscape = 0.5f;
    bool Inertia = true;
    float InertiaLifetime = 0.5f;
    float InertiaThreshold = 1;
    float MaximunInertia = 2;
    bool UseLerp = true;
    float LerpSpeed = 1;
    float Animating_Default_Speed = 5;
    bool Can_Skip_Animation_Default = false;
    bool ortInit = false;
    float realOrt = 0;
    engine::Vector3 LastMousePos{}, OriginalMousePos{};
    bool isDragging = false;
    engine::Vector2 InertiaCurrentPotency{};
    engine::Coroutine inertiaCo;
    bool draggin = false;
    float countDownFromPinch = 0;
    engine::Rect bounds_Portrait{}, bounds_Landscape{};
    engine::Vector2 LerpPosition{};
    bool Animating = false;
    float Animating_Current_Speed = 0;
    bool NoOrientationChange = false;
    int currentPageIndex = 0;
    bool PlayerCanSkipAnimation = false;
    std::function<void(int)> OnPageChanged;
    bool Editor_CustomAnim_Extended = false;
    std::function<void()> OnGoToCustomAnimationStart;
    engine::Weak<engine::GameObject> OnGoToCustomAnimationStart_TargetGO;
    bool AnimatingZoom = false;
    float LerpZoom = 0, AnimatingZoomSign = 0;
    CopyableSignal OnStretchFinished;
    Hooks hooks;

    // The scene's camera component (null when none was created yet).
    static LevelsMenuScrollManager_Template* i() { return instance_.Get(); }

    // Derived values of the current screen orientation.
    bool Landscape() const { return ResolutionChecker::ScreenOrientation == Orientation::Landscape; }
    std::vector<MapPage>& TileCanvases() { return Landscape() ? TileCanvases_Landscape : TileCanvases_Portrait; }
    const MapPage* currentPage();
    float Min_Zoom() const { return Landscape() ? Min_Landscape_Zoom : Min_Portrait_Zoom; }
    float Max_Zoom() const { return Landscape() ? Max_Landscape_Zoom : Max_Portrait_Zoom; }
    float Zoom_Speed() const { return Landscape() ? Zoom_Speed_Landscape : Zoom_Speed_Portrait; }
    engine::Rect& bounds() { return Landscape() ? bounds_Landscape : bounds_Portrait; }
    engine::Vector2 HalfCamera() const;
    float CameraSize();
    void CameraSize(float value);
    ResolutionChecker* GetResolutionChecker();
    engine::Camera* MainCamera() const;

    // Start events of the map and the per-frame step.
    virtual void LevelsMenu_1_Orientation_Listener();
    virtual void LevelsMenu_4_ScrollManagerStart();
    virtual void BeginDrag(engine::Vector3 mousePos);
    virtual void Drag(engine::Vector3 mousePos);
    virtual void EndDrag(engine::Vector3 mousePos);
    virtual void CheckCameraPosition();
    virtual bool CheckZoom();
    virtual void Pinch();
    virtual void Touch();
    virtual void ReBound();
    virtual void SetDefaultPosition(Orientation orientation);
    virtual void SetDefaultZoom(Orientation) {}
    virtual void OnOrientationChanged(Orientation o);
    virtual void ForceOrientationChanged();
    virtual void OrientationChangedListener(Orientation o);
    virtual void GoToNextPage();
    virtual void GoToPreviousPage();

    // Pages and visibility.
    void ResolveCurrentPage();
    void DisableEnableCanvases(int Diference);
    void StretchCanvases();
    void StrechCanvasListener(Orientation o);
    void DrawBounds() {}

    // Moves and page changes.
    void GoTo_Instant(int PageIndex, float customZoom);
    void GoTo_Instant(engine::Vector3 CustomPoint, float customZoom);
    void GoTo_Instant_Fixed(int PageIndex, std::function<void()> callback);
    void GoTo_Animated(int PageIndex, float customZoom, float customSpeed,
                       PlayerCanSkipEnum playerCanSkipAnimation);
    void GoTo_Animated(engine::Vector3 CustomPoint, float customZoom, float customSpeed,
                       PlayerCanSkipEnum playerCanSkipAnimation);
    void GoTo_Animated_Fixed(int PageIndex);
    void GoTo_Animated_Fixed_PageTurns_Right(int PageIndex, std::function<void()> callback);
    void OnSwipeDetected(Swipe swipeDirection, engine::Vector2 swipeVelocity);
    void CheckButtons();
    void InitializeFixedMode();
    void LerpToZoom();
    void LerpToPosition();
    int WhereIsThisTile(int TileIndex);
    bool PageHasThisTile(int TileIndex, int PageIndex);
    engine::Vector3 TopPositionOfCanvasForCamera(int CanvasIndex, float zoom);
    engine::Vector3 BottomPositionOfCanvasForCamera(int CanvasIndex, float zoom);
    engine::Vector3 LeftPositionOfCanvasForCamera(int CanvasIndex, float zoom);
    engine::Vector3 RightPositionOfCanvasForCamera(int CanvasIndex, float zoom);

    // Free-scroll helpers.
    engine::Vector3 mousepos() const;
    void CalculateBounds(engine::RectTransform* first, engine::RectTransform* end);
    static engine::Rect GetWorldRect(const engine::RectTransform* rt, engine::Vector2 scale);
    // The page-turn shift for the current page, world units.
    float PageTurnOffset();
    // The camera object's position (x, y, z).
    engine::Vector3 position() const;
    void SetPositionXY(float x, float y);
    // The world point of a viewport point through the main camera.
    engine::Vector3 ViewportToWorld(float vx, float vy) const;

    // Reads the scene's settings (keys named as the fields; absent keys stay).
    void ApplySettings(const nlohmann::json& s);

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

    static void ResetStaticState() { instance_.Reset(); }

  protected:
    void InterruptScriptedMove();
    void ResolveZoomCode(float customZoom, bool& set, float& value) const;
    void SetSkip(PlayerCanSkipEnum e);
    engine::Routine GlideRoutine(engine::Vector2 step);
    engine::Routine ForwardTurn(int PageIndex, MapPage curr, MapPage next, std::function<void()> done);
    engine::Routine BackwardTurn(int PageIndex, MapPage curr, MapPage next, std::function<void()> done);
    void TurnGlideAlongEdge(bool horizontalHit, bool verticalHit);
    void ReBoundAfterTurn(Orientation o);
    bool subscribed_ = false;
    static inline engine::Weak<LevelsMenuScrollManager_Template> instance_;
};

// The game's camera: the lock-aware page steps and the initial page.
class LevelsMenuScrollManager
    : public engine::ComponentT<LevelsMenuScrollManager, LevelsMenuScrollManager_Template> {
  public:
    static constexpr float PAGE_WORLD_WIDTH = 17.777779f;
    static constexpr float PAGE_HEIGHT_WIDTH = 10;
    bool forceNextPage = false;

    static LevelsMenuScrollManager* i();

    void GoToNextPage() override;
    void GoToPreviousPage() override;
    // Start event 5: the page of the tile before the pending unlock, else of the last unlocked.
    void CambiaDePaginaINICIAL();
    engine::Vector3 MoneyPosition();
};
