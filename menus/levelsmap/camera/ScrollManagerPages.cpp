// The levels-map camera: camera size and pinch, scripted moves, fixed-mode page changes and
// page turns, page buttons and the page-edge camera positions.
#include <algorithm>
#include <cmath>

#include "engine/Screen.h"
#include "engine/Time.h"
#include "framework/Trace.h"
#include "engine/Input.h"
#include "menus/levelsmap/camera/LevelsMenuScrollManager.h"
#include "menus/levelsmap/camera/MapLine.h"

using namespace engine;

namespace {
// Equal within the float tolerance the engine's comparisons use.
bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1.1920929e-7f * 8);
}
float Lerp01(float a, float b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}
void Redraw(const MapPage& p) {
    if (MapLine* l = p.myMapLine.Get()) l->ResetTheLineOnEnable();
}
}  // namespace

// ---- Camera size ---------------------------------------------------------------

float LevelsMenuScrollManager_Template::CameraSize() {
    if (ScrollOrientation == LevelsMenuScrollOrientation::Vertical) {
        Camera* cam = MainCamera();
        return cam ? cam->orthographicSize : 0;
    }
    // In horizontal scrolling the size is kept in realOrt, because the setter converts it by the
    // screen's proportions before giving it to the camera; reading the camera back would return
    // the converted number. Until a size is set, the largest zoom stands in.
    if (!ortInit) {
        realOrt = Max_Zoom();
        ortInit = true;
    }
    return realOrt;
}

void LevelsMenuScrollManager_Template::CameraSize(float value) {
    Camera* cam = MainCamera();
    if (ScrollOrientation == LevelsMenuScrollOrientation::Vertical) {
        if (cam) cam->orthographicSize = value;
        return;
    }
    realOrt = value;
    ortInit = true;
    // At least 1, so that a window of zero size cannot cause a division by zero.
    const float w = static_cast<float>(std::max(1, Screen::Width()));
    const float h = static_cast<float>(std::max(1, Screen::Height()));
    // The long side of the screen is divided by the short one in both orientations: size 5 becomes
    // about 8.89 at 1920x1080 and also at 1080x1920.
    if (cam) cam->orthographicSize = Landscape() ? value / h * w : value / w * h;
}

void LevelsMenuScrollManager_Template::ResolveZoomCode(float customZoom, bool& set, float& value) const {
    // -1 asks for the largest size, -2 for the smallest, and a positive number is taken as it is.
    // Anything else, such as the -3 passed by the page buttons, clears set and leaves value
    // untouched, which callers read as keeping the current zoom.
    set = true;
    if (Approximately(customZoom, -1)) value = Max_Zoom();
    else if (Approximately(customZoom, -2)) value = Min_Zoom();
    else if (customZoom > 0) value = customZoom;
    else set = false;
}

void LevelsMenuScrollManager_Template::SetSkip(PlayerCanSkipEnum e) {
    switch (e) {
        case PlayerCanSkipEnum::No: PlayerCanSkipAnimation = false; break;
        case PlayerCanSkipEnum::Yes: PlayerCanSkipAnimation = true; break;
        case PlayerCanSkipEnum::Default: PlayerCanSkipAnimation = Can_Skip_Animation_Default; break;
    }
}

void LevelsMenuScrollManager_Template::Pinch() {
    if (Mode != ScrollManagerScrollModeEnum::FreeScrollBETA) return;
    if (Animating && !PlayerCanSkipAnimation) return;
    if (Input::TouchCount() == 2) {
        if (Animating) InterruptScriptedMove();
        engine::Touch a = Input::GetTouch(0), b = Input::GetTouch(1);
        // Taking off each finger's last movement gives the previous distance. If the fingers
        // spread from 200 to 240 at a zoom speed of 1, the size changes by -40 * 0.05 = -2, which
        // zooms in.
        Vector2 pa = a.position - a.deltaPosition, pb = b.position - b.deltaPosition;
        const float p = (pa - pb).Magnitude(), c = (a.position - b.position).Magnitude();
        float size = CameraSize() + (p - c) * (Zoom_Speed() * 0.05f);
        size = std::max(size, 0.1f);
        // The upper limit is applied last, so it wins if the two limits ever cross.
        size = std::min(std::max(size, Min_Zoom()), Max_Zoom());
        CameraSize(size);
        // Restarted on each frame of a pinch and run down below. While it is not negative,
        // GlideRoutine refuses to start.
        countDownFromPinch = 1;
    }
    // Runs on frames without a pinch as well, so a size changed elsewhere is also checked against
    // the bounds.
    CheckZoom();
    if (countDownFromPinch >= 0) countDownFromPinch -= Time::DeltaTime();
}

bool LevelsMenuScrollManager_Template::CheckZoom() {
    // Without pages there is nothing to fit the view to, so the size is left alone. The result
    // tells whether the size was reset.
    if (Mode != ScrollManagerScrollModeEnum::FreeScrollBETA || TileCanvases().empty()) return false;
    const Vector3 bl = ViewportToWorld(0, 0), tr = ViewportToWorld(1, 1);
    const Rect b = bounds();
    bool result = false;
    if (tr.x - bl.x > b.width) {
        CameraSize(Max_Zoom());
        result = true;
    }
    if (tr.y - bl.y > b.height) {
        CameraSize(Max_Zoom());
        return true;
    }
    return result;
}

void LevelsMenuScrollManager_Template::LerpToZoom() {
    if (!AnimatingZoom) return;
    const float cs = CameraSize();
    // The sign was fixed when the zoom began, so it shows when the target has been passed: growing
    // from 4 towards 6, a size that something else has set to 7 makes 6 - 7 negative and ends the
    // zoom instead of easing back.
    if ((AnimatingZoomSign > 0 && LerpZoom - cs > 0) || (AnimatingZoomSign < 0 && LerpZoom - cs < 0)) {
        const float next = Lerp01(cs, LerpZoom, Time::DeltaTime() * (Animating_Current_Speed * 3));
        // The easing only nears its target; within a hair of it (or when a step no longer moves
        // the size) it lands there and ends, so a finished zoom never holds the size against a
        // later pinch.
        if (std::fabs(LerpZoom - next) <= 1e-4f || next == cs) {
            CameraSize(LerpZoom);
            AnimatingZoom = false;
        } else {
            CameraSize(next);
        }
    } else {
        AnimatingZoom = false;
    }
}

// ---- Scripted moves ---------------------------------------------------------------

void LevelsMenuScrollManager_Template::GoTo_Instant(Vector3 CustomPoint, float customZoom) {
    if (Mode == ScrollManagerScrollModeEnum::Fixed) {
        Trace::LogWarning(
            "ScrollManager: Has llamado a la versión de Vector3 de 'GoTo_Instant', Esto no es posible en el "
            "Modo 'Fixed'");
        return;
    }
    RectTransform::Of(gameObject())->SetPosition(CustomPoint);
    // The target moves with the camera, or the next easing step would pull it back to the old one.
    // Clearing the two flags drops any scripted move still under way.
    LerpPosition = {CustomPoint.x, CustomPoint.y};
    Animating = false;
    AnimatingZoom = false;
    bool set;
    float z = 0;
    ResolveZoomCode(customZoom, set, z);
    // A call without a usable zoom keeps the current size, and a configured limit of zero is never
    // handed to the camera.
    if (set && z > 0) CameraSize(z);
}

void LevelsMenuScrollManager_Template::GoTo_Instant(int PageIndex, float customZoom) {
    // The fixed mode shows one page at a time and ignores the zoom. It also clamps the index into
    // range, while the free scroll below ignores an index out of range.
    if (Mode != ScrollManagerScrollModeEnum::FreeScrollBETA) {
        GoTo_Instant_Fixed(PageIndex, [this] { CheckButtons(); });
        return;
    }
    auto& pages = TileCanvases();
    if (PageIndex < 0 || PageIndex >= static_cast<int>(pages.size())) return;
    if (RectTransform* rt = pages[static_cast<std::size_t>(PageIndex)].rt()) GoTo_Instant(rt->position(), customZoom);
}

void LevelsMenuScrollManager_Template::GoTo_Animated(Vector3 CustomPoint, float customZoom, float customSpeed,
                                                     PlayerCanSkipEnum playerCanSkipAnimation) {
    if (Mode == ScrollManagerScrollModeEnum::Fixed) {
        Trace::LogWarning(
            "ScrolManager: Fixed Mode cannot use GoTo_Animated(Vector3 CustomPoint), Use GoTo_Animated(int "
            "PageIndex)");
        return;
    }
    SetSkip(playerCanSkipAnimation);
    // Any negative speed stands for the default, which is why the page buttons pass -1.
    Animating_Current_Speed = customSpeed < 0 ? Animating_Default_Speed : customSpeed;
    // Nothing moves here: this sets the goals and flags, and LerpToPosition and LerpToZoom do the
    // work frame by frame, each ending on its own.
    LerpPosition = {CustomPoint.x, CustomPoint.y};
    Animating = true;
    bool set;
    float z = 0;
    ResolveZoomCode(customZoom, set, z);
    if (set && z > 0) {
        LerpZoom = z;
        const float cs = CameraSize();
        // Remembers the direction for LerpToZoom. An equal size counts as growing, and the zoom
        // then ends at its first step.
        AnimatingZoomSign = z - cs < 0 ? -1.0f : 1.0f;
        AnimatingZoom = true;
    }
    Trace::Log("Animating");
}

void LevelsMenuScrollManager_Template::GoTo_Animated(int PageIndex, float customZoom, float customSpeed,
                                                     PlayerCanSkipEnum playerCanSkipAnimation) {
    // In fixed mode the zoom, speed and skip arguments have no effect; the pace comes from
    // Fixed_PageTurnSpeed.
    if (Mode == ScrollManagerScrollModeEnum::Fixed) {
        GoTo_Animated_Fixed(PageIndex);
        return;
    }
    auto& pages = TileCanvases();
    if (PageIndex < 0 || PageIndex >= static_cast<int>(pages.size())) return;
    if (RectTransform* rt = pages[static_cast<std::size_t>(PageIndex)].rt())
        GoTo_Animated(rt->position(), customZoom, customSpeed, playerCanSkipAnimation);
}

// ---- Fixed mode -----------------------------------------------------------------------

void LevelsMenuScrollManager_Template::InitializeFixedMode() {
    // The camera keeps its depth and is centred over the pages, which are all stacked at the
    // origin. The page turns rely on this, since they slide one page over another from that shared
    // place.
    Vector3 p = position();
    RectTransform::Of(gameObject())->SetPosition({0, 0, p.z});
    for (auto* list : {&TileCanvases_Portrait, &TileCanvases_Landscape})
        for (auto& page : *list)
            if (RectTransform* rt = page.rt()) rt->SetPosition({0, 0, 0});
    if (Fixed_UsePageButtons) CheckButtons();
}

void LevelsMenuScrollManager_Template::GoTo_Instant_Fixed(int PageIndex, std::function<void()> callback) {
    auto& pages = TileCanvases();
    // Has to come before the clamp, whose upper limit would otherwise be -1, below its lower one.
    if (pages.empty()) return;
    auto done = [this, callback = std::move(callback)] {
        if (callback) callback();
        if (OnPageChanged) OnPageChanged(currentPageIndex);
    };
    PageIndex = std::clamp(PageIndex, 0, static_cast<int>(pages.size()) - 1);
    // Staying on the same page is no change, so neither the callback nor OnPageChanged is called.
    if (PageIndex == currentPageIndex) return;
    if (const MapPage* cur = currentPage()) cur->SetActive(false);
    pages[static_cast<std::size_t>(PageIndex)].SetActive(true);
    // The index changes after currentPage() has given the old page and before done(), because
    // CheckButtons and the listeners need the new one.
    currentPageIndex = PageIndex;
    done();
}

void LevelsMenuScrollManager_Template::GoTo_Animated_Fixed(int PageIndex) {
    std::function<void()> callback;
    // Left empty when page buttons are not in use; the code that runs it tests for that.
    if (Fixed_UsePageButtons) callback = [this] { CheckButtons(); };
    if (FixedAnimation == ScrollManagerFixedAnimations::PageTurns_Right)
        GoTo_Animated_Fixed_PageTurns_Right(PageIndex, std::move(callback));
    else
        GoTo_Instant_Fixed(PageIndex, std::move(callback));
}

float LevelsMenuScrollManager_Template::PageTurnOffset() {
    const MapPage* cur = currentPage();
    RectTransform* rt = cur ? cur->rt() : nullptr;
    const float h = rt ? rt->sizeDelta.y : 0;
    const float sw = static_cast<float>(std::max(1, Screen::Width()));
    const float sh = static_cast<float>(std::max(1, Screen::Height()));
    // A page 1920 high on a 1080x1920 screen gives 1080 / 1920 * 1920 * 10 / 2160 = 5. Landscape
    // doubles the result. Without a current page the height, and so the offset, is 0.
    float offset = sw / sh * h * 10 / 2160;
    if (Landscape()) offset *= 2;
    return offset;
}

void LevelsMenuScrollManager_Template::GoTo_Animated_Fixed_PageTurns_Right(int PageIndex,
                                                                           std::function<void()> callback) {
    auto& pages = TileCanvases();
    if (PageIndex < 0 || PageIndex >= static_cast<int>(pages.size())) return;
    // Animating acts as the lock here: both turn routines set it as they start and clear it at the
    // end, so a second request during a turn is dropped, not queued.
    if (PageIndex == currentPageIndex || Animating) return;
    const MapPage* cur = currentPage();
    if (!cur || !cur->rt() || !pages[static_cast<std::size_t>(PageIndex)].rt()) return;
    auto done = [this, callback = std::move(callback)] {
        if (callback) callback();
        if (OnPageChanged) OnPageChanged(currentPageIndex);
    };
    // Copied, because the turns run over many frames and references into the page list could end
    // up on another page if ReBound sorts it meanwhile.
    MapPage curr = *cur, next = pages[static_cast<std::size_t>(PageIndex)];
    if (PageIndex > currentPageIndex)
        StartCoroutine(ForwardTurn(PageIndex, curr, next, std::move(done)));
    else
        StartCoroutine(BackwardTurn(PageIndex, curr, next, std::move(done)));
}

namespace {
float TurnStep(float speed) {
    // speed is the length of the whole turn in seconds: at 0.5 and a frame of 0.02 s each step is
    // 0.04, so the turn takes 25 steps. Zero or less finishes it in one step.
    return speed > 0 ? Time::DeltaTime() / speed : 1.0f;
}
Vector3 LerpV(Vector3 a, Vector3 b, float t) {
    // The counter usually passes 1 on the last step; the clamp makes the page stop exactly at b.
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
}  // namespace

Routine LevelsMenuScrollManager_Template::ForwardTurn(int PageIndex, MapPage curr, MapPage next,
                                                      std::function<void()> done) {
    Animating = true;
    next.SetActive(true);
    // The new page is raised above the current one before it slides in from the right, and
    // PutBackThisCanvas undoes that once the turn is over. Both hooks may be empty.
    if (next.UpFrontThisCanvas) next.UpFrontThisCanvas();
    const float offset = PageTurnOffset();
    RectTransform* nrt = next.rt();
    nrt->SetPosition(nrt->position() + Vector3{offset, 0, 0});
    Redraw(next);
    const Vector3 start = nrt->position();
    float counter = 0;
    co_await NextFrame();
    do {
        // Both rects are fetched again after every wait, since a page may have gone in between.
        // Breaking out still runs the code after the loop, so Animating is cleared and the map
        // does not stay locked.
        nrt = next.rt();
        RectTransform* crt = curr.rt();
        if (!nrt || !crt) break;
        counter += TurnStep(Fixed_PageTurnSpeed);
        nrt->SetPosition(LerpV(start, crt->position(), counter));
        Redraw(next);
        // No wait after the last step, so the clean-up happens in the same frame in which the page
        // arrives.
        if (counter < 1) co_await NextFrame();
    } while (counter < 1);
    Redraw(next);
    if ((nrt = next.rt()) && curr.rt()) nrt->SetPosition(curr.rt()->position());
    if (next.PutBackThisCanvas) next.PutBackThisCanvas();
    // The old page is hidden only now, because it has to stay visible beneath the incoming one
    // during the slide.
    curr.SetActive(false);
    Animating = false;
    // Set before done(), which reports this index to the listeners and updates the buttons from
    // it.
    currentPageIndex = PageIndex;
    done();
}

Routine LevelsMenuScrollManager_Template::BackwardTurn(int PageIndex, MapPage curr, MapPage next,
                                                       std::function<void()> done) {
    Animating = true;
    // The reverse of the forward turn: here the current page is raised and slides away to the
    // right, uncovering the earlier page, which therefore has to be active before the slide
    // begins.
    if (curr.UpFrontThisCanvas) curr.UpFrontThisCanvas();
    next.SetActive(true);
    const float offset = PageTurnOffset();
    // The goal is fixed once, one offset to the right of the page being uncovered. The slide
    // starts from that page's own position, as the two lie on top of each other.
    const Vector3 final = next.rt()->position() + Vector3{offset, 0, 0};
    Redraw(curr);
    float counter = 0;
    co_await NextFrame();
    do {
        RectTransform* crt = curr.rt();
        RectTransform* nrt = next.rt();
        if (!nrt || !crt) break;
        counter += TurnStep(Fixed_PageTurnSpeed);
        crt->SetPosition(LerpV(nrt->position(), final, counter));
        Redraw(curr);
        if (counter < 1) co_await NextFrame();
    } while (counter < 1);
    Redraw(next);
    // Returned to the origin, where InitializeFixedMode put it, so that it is in place when it is
    // next shown.
    if (RectTransform* crt = curr.rt()) crt->SetPosition({0, 0, 0});
    if (curr.PutBackThisCanvas) curr.PutBackThisCanvas();
    curr.SetActive(false);
    Animating = false;
    currentPageIndex = PageIndex;
    done();
}

void LevelsMenuScrollManager_Template::CheckButtons() {
    const int count = static_cast<int>(TileCanvases().size());
    // With three pages, index 0 disables the previous buttons and index 2 the next ones. An empty
    // map gives count - 1 = -1, so next is disabled as well.
    const bool prev = currentPageIndex != 0, next = currentPageIndex < count - 1;
    // The buttons of both orientations are updated together, so they still agree after the screen
    // is turned. Any of them may be missing.
    for (auto* b : {PreviousPageButton_Portrait.Get(), PreviousPageButton_Landscape.Get()})
        if (b) b->Interactable(prev);
    for (auto* b : {NextPageButton_Portrait.Get(), NextPageButton_Landscape.Get()})
        if (b) b->Interactable(next);
}

void LevelsMenuScrollManager_Template::GoToNextPage() {
    // On the last page nothing happens; the pages do not wrap around. The -3 keeps the zoom and
    // the -1 picks the default speed.
    if (currentPageIndex + 1 <= static_cast<int>(TileCanvases().size()) - 1)
        GoTo_Animated(currentPageIndex + 1, -3, -1, PlayerCanSkipEnum::Default);
}

void LevelsMenuScrollManager_Template::GoToPreviousPage() {
    if (currentPageIndex - 1 >= 0) GoTo_Animated(currentPageIndex - 1, -3, -1, PlayerCanSkipEnum::Default);
}

void LevelsMenuScrollManager_Template::OnSwipeDetected(Swipe swipeDirection, Vector2) {
    if (Mode != ScrollManagerScrollModeEnum::Fixed || !Fixed_UseSwipe) return;
    // The page follows the finger: swiping left brings in the page from the right, which is the
    // next one.
    if (swipeDirection == Swipe::Left) GoToNextPage();
    else if (swipeDirection == Swipe::Right) GoToPreviousPage();
}

// ---- Tiles and page edges ------------------------------------------------------------

bool LevelsMenuScrollManager_Template::PageHasThisTile(int TileIndex, int PageIndex) {
    auto& pages = TileCanvases();
    if (PageIndex < 0 || PageIndex >= static_cast<int>(pages.size())) return false;
    const MapPage& p = pages[static_cast<std::size_t>(PageIndex)];
    // A page without a lookup function counts as not having the tile.
    return p.HasThisTile && p.HasThisTile(TileIndex);
}

int LevelsMenuScrollManager_Template::WhereIsThisTile(int TileIndex) {
    // The first page that claims the tile wins, and -1 means that none does, so check for it
    // before using the result as an index.
    for (int p = 0; p < static_cast<int>(TileCanvases().size()); ++p)
        if (PageHasThisTile(TileIndex, p)) return p;
    return -1;
}

namespace {
struct PageBox {
    Vector3 P;
    float w = 0, h = 0;
};
PageBox BoxOf(std::vector<MapPage>& pages, int i) {
    PageBox b;
    // A bad index or a page without a rect gives an empty box at the origin, so the edge functions
    // below then return x and y of 0 with the camera's own depth.
    if (i < 0 || i >= static_cast<int>(pages.size())) return b;
    RectTransform* rt = pages[static_cast<std::size_t>(i)].rt();
    if (!rt) return b;
    b.P = rt->position();
    b.w = rt->rect().width * rt->localScale.x;
    b.h = rt->rect().height * rt->localScale.y;
    return b;
}
}  // namespace

Vector3 LevelsMenuScrollManager_Template::TopPositionOfCanvasForCamera(int i, float z) {
    PageBox b = BoxOf(TileCanvases(), i);
    // z only scales the shift; the depth comes from position(). On a page 10 high, z = 5 gives the
    // page's centre and z = 2.5 a point 2.5 above it, nearer the top edge the smaller z is.
    return {b.P.x, b.P.y + (1 - z / 5) * b.h / 2, position().z};
}
Vector3 LevelsMenuScrollManager_Template::BottomPositionOfCanvasForCamera(int i, float z) {
    PageBox b = BoxOf(TileCanvases(), i);
    // Mirrors the top position, with the shift taken downwards from the page's centre.
    return {b.P.x, b.P.y - (1 - z / 5) * b.h / 2, position().z};
}
Vector3 LevelsMenuScrollManager_Template::LeftPositionOfCanvasForCamera(int i, float z) {
    PageBox b = BoxOf(TileCanvases(), i);
    // Half of PAGE_WORLD_WIDTH plays the part that 5 has for the height: z equal to it gives the
    // page's centre, and z = 0 gives its left edge.
    return {b.P.x - (1 - z / (LevelsMenuScrollManager::PAGE_WORLD_WIDTH / 2)) * b.w / 2, b.P.y, position().z};
}
Vector3 LevelsMenuScrollManager_Template::RightPositionOfCanvasForCamera(int i, float z) {
    PageBox b = BoxOf(TileCanvases(), i);
    return {b.P.x + (1 - z / (LevelsMenuScrollManager::PAGE_WORLD_WIDTH / 2)) * b.w / 2, b.P.y, position().z};
}
