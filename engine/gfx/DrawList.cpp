/*
 * Replays recorded renderer calls and, under an open modal, takes the unchanged part of a frame
 * from saved copies of the target. Present compares the new list with the last frame's, has
 * Changed turn the differences into boxes, and then either repairs the layer under the modal
 * inside those boxes or draws it again from the first copy. SaveTarget and LoadTarget move pixels
 * between target and copies, flushing SDL's queued draws first so that copies and draws keep their
 * order. Each copy has a count of the calls it contains, where zero means not usable; the counts
 * refer to the list in last_, so both must change together.
 */
#include "engine/gfx/DrawList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gfx/RowBands.h"

namespace engine {

namespace {

bool SameRect(const SDL_FRect& a, const SDL_FRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool SameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// The pixels inside area (all of them without one), row by row: the two surfaces may differ in
// pitch.
void CopyPixels(const SDL_Surface* from, SDL_Surface* to, const SDL_Rect* area) {
    const int bpp = from->format->BytesPerPixel;
    const auto* src = static_cast<const std::uint8_t*>(from->pixels);
    auto* dst = static_cast<std::uint8_t*>(to->pixels);
    // With equal pitches, whole runs of rows go in one memcpy, padding included; otherwise each
    // row needs its own offsets.
    if (!area && from->pitch == to->pitch) {
        const std::size_t pitch = static_cast<std::size_t>(from->pitch);
        RowBands::Shared().Run(from->h, long(from->w) * from->h, [&](int first, int last) {
            std::memcpy(dst + pitch * first, src + pitch * first, pitch * (last - first));
        });
        return;
    }
    SDL_Rect r{0, 0, from->w, from->h};
    // Cutting the area to the surface keeps the offsets below inside its pixels; no overlap means
    // nothing to copy.
    if (area && !SDL_IntersectRect(area, &r, &r)) return;
    const std::size_t row = static_cast<std::size_t>(r.w) * bpp;
    RowBands::Shared().Run(r.h, long(r.w) * r.h, [&](int first, int last) {
        for (int y = r.y + first; y < r.y + last; ++y)
            std::memcpy(dst + static_cast<long>(y) * to->pitch + r.x * bpp,
                        src + static_cast<long>(y) * from->pitch + r.x * bpp, row);
    });
}

// The plain sum is the true pixel count only because AddBox keeps the boxes from overlapping.
long Area(const std::vector<SDL_Rect>& boxes) {
    long a = 0;
    for (const SDL_Rect& b : boxes) a += static_cast<long>(b.w) * b.h;
    return a;
}

// Null on either side counts as different, so this also catches a copy not yet made or a target
// that is not software.
bool SameShape(const SDL_Surface* a, const SDL_Surface* b) {
    return a && b && a->w == b->w && a->h == b->h && a->format->format == b->format->format;
}

}  // namespace

// Floats are compared exactly: a needless difference costs a redraw, a missed one would leave old
// pixels on screen. A new DrawParams field that affects drawing has to be compared here too.
bool SameParams(const DrawParams& a, const DrawParams& b) {
    if (!SameRect(a.dst, b.dst) || !(a.tint == b.tint) || a.useCornerColors != b.useCornerColors) return false;
    for (int i = 0; i < 4; ++i)
        if (!(a.corners[i] == b.corners[i])) return false;
    return a.adjust.saturation == b.adjust.saturation && a.adjust.white == b.adjust.white &&
           a.adjust.hue == b.adjust.hue && a.type == b.type && a.fillMethod == b.fillMethod &&
           a.fillAmount == b.fillAmount && a.fillOrigin == b.fillOrigin && a.fillClockwise == b.fillClockwise &&
           a.rotation == b.rotation && a.rotationCentre.x == b.rotationCentre.x &&
           a.rotationCentre.y == b.rotationCentre.y && a.additive == b.additive && a.flipX == b.flipX &&
           a.flipY == b.flipY && a.borderScale == b.borderScale && a.scroll.x == b.scroll.x &&
           a.scroll.y == b.scroll.y;
}

// Compares only the fields that the kind uses. The version is needed beside the texture pointer,
// as a texture can change its pixels and stay the same object.
bool DrawCommand::operator==(const DrawCommand& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
        case Kind::Sprite:
            return texture == o.texture && version == o.version && SameRect(rect, o.rect) &&
                   border.left == o.border.left && border.bottom == o.border.bottom &&
                   border.right == o.border.right && border.top == o.border.top && SameParams(params, o.params);
        case Kind::Texture:
            return texture == o.texture && version == o.version && SameParams(params, o.params);
        case Kind::Fill:
            return SameRect(area, o.area) && colour == o.colour;
        case Kind::PushClip:
            return SameRect(clip, o.clip);
        case Kind::PopClip:
            return true;
    }
    return false;
}

void Replay(Renderer2D& r, const DrawCommand& c) {
    switch (c.kind) {
        case DrawCommand::Kind::Sprite: {
            Sprite s;
            s.texture = c.texture;
            s.rect = c.rect;
            s.border = c.border;
            r.DrawSprite(s, c.params);
            return;
        }
        case DrawCommand::Kind::Texture:
            if (c.texture) r.DrawTexture(*c.texture, c.params);
            return;
        case DrawCommand::Kind::Fill:
            r.FillRect(c.area, c.colour);
            return;
        case DrawCommand::Kind::PushClip:
            r.PushClip(c.clip);
            return;
        case DrawCommand::Kind::PopClip:
            r.PopClip();
            return;
    }
}

// ---- Renderer2D's recording -----------------------------------------------------------

void Renderer2D::BeginRecording(std::vector<DrawCommand>* list) {
    // Calls are appended to the caller's list as it stands, without clearing it, and it must stay
    // alive until EndRecording.
    recording_ = list;
    recordBroken_ = false;
}

void Renderer2D::EndRecording() { recording_ = nullptr; }

void Renderer2D::Record(DrawCommand&& command) {
    // A texture no shared pointer holds cannot be kept alive for the replay.
    if ((command.kind == DrawCommand::Kind::Texture) && !command.texture) recordBroken_ = true;
    recording_->push_back(std::move(command));
}

// Lifts SDL's clip but leaves clips_ alone, so that RestoreClip can put the top one back. Allowed
// only while the clip merely saves work, since drawing may then spill outside it. True means a
// clip was lifted.
bool Renderer2D::DropClip() {
    if (!clipSavesWorkOnly_ || clips_.empty()) return false;
    SDL_RenderSetClipRect(renderer_, nullptr);
    return true;
}

void Renderer2D::RestoreClip() { SDL_RenderSetClipRect(renderer_, clips_.empty() ? nullptr : &clips_.back()); }

LayerCache& Renderer2D::layers() {
    if (!layers_) layers_ = std::make_unique<LayerCache>();
    return *layers_;
}

bool Renderer2D::SaveTarget(SDL_Surface* to, const SDL_Rect* area) {
    SDL_Surface* target = SoftwareTarget();
    if (!SameShape(target, to)) return false;
    // A pending clear and the queued draws must reach the target's pixels before they are copied,
    // or the copy would lack them.
    FlushClear();
    SDL_RenderFlush(renderer_);
    const bool lockFrom = SDL_MUSTLOCK(target), lockTo = SDL_MUSTLOCK(to);
    if (lockFrom && SDL_LockSurface(target) != 0) return false;
    // A failed second lock has to release the first, or the target would stay locked.
    if (lockTo && SDL_LockSurface(to) != 0) {
        if (lockFrom) SDL_UnlockSurface(target);
        return false;
    }
    CopyPixels(target, to, area);
    if (lockTo) SDL_UnlockSurface(to);
    if (lockFrom) SDL_UnlockSurface(target);
    return true;
}

bool Renderer2D::LoadTarget(const SDL_Surface* from, const SDL_Rect* area) {
    SDL_Surface* target = SoftwareTarget();
    if (!SameShape(from, target) || SDL_MUSTLOCK(from)) return false;
    // A partial load leaves the pixels outside the area as they are, so a pending clear has to be
    // drawn first. A whole load overwrites every pixel, so the clear is just dropped.
    if (area) FlushClear();
    clearPending_ = false;
    // Draws queued earlier must land before the copy; run later, they would paint over the
    // restored pixels.
    SDL_RenderFlush(renderer_);
    const bool lock = SDL_MUSTLOCK(target);
    if (lock && SDL_LockSurface(target) != 0) return false;
    CopyPixels(from, target, area);
    if (lock) SDL_UnlockSurface(target);
    return true;
}

// ---- LayerCache -------------------------------------------------------------------------

bool LayerCache::CoversTarget(const DrawCommand& c, int width, int height) {
    SDL_FRect r;
    if (c.kind == DrawCommand::Kind::Fill) {
        r = c.area;
    } else if (c.kind == DrawCommand::Kind::Sprite || c.kind == DrawCommand::Kind::Texture) {
        if (c.params.rotation != 0 || c.params.type != ImageType::Simple) return false;
        r = c.params.dst;
    } else {
        return false;
    }
    // The picture may hang over the edges: on a 1280 by 720 target, x -5 with width 1290 ends at
    // 1285 and still covers the width.
    return r.x <= 0 && r.y <= 0 && r.x + r.w >= static_cast<float>(width) && r.y + r.h >= static_cast<float>(height);
}

SDL_Rect LayerCache::Reach(const DrawCommand& c, int width, int height) {
    SDL_FRect r = c.kind == DrawCommand::Kind::Fill ? c.area : c.params.dst;
    if (c.kind == DrawCommand::Kind::PushClip || c.kind == DrawCommand::Kind::PopClip) return {0, 0, 0, 0};
    // Sizes below one pixel, zero included, count as one, so thin pictures still get a box.
    float x0 = r.x, y0 = r.y, x1 = r.x + std::max(r.w, 1.0f), y1 = r.y + std::max(r.h, 1.0f);
    if (c.kind != DrawCommand::Kind::Fill && c.params.rotation != 0) {
        const float rad = c.params.rotation * 3.14159265f / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
        const SDL_FPoint o = c.params.rotationCentre;
        const SDL_FPoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        x0 = y0 = 1e30f;
        x1 = y1 = -1e30f;
        for (const SDL_FPoint& p : corners) {
            const float dx = p.x - o.x, dy = p.y - o.y;
            // With y pointing down, a positive angle turns counterclockwise: about (50, 50), the
            // corner (60, 50) turned by 90 degrees lands on (50, 40). The box then spans the
            // extremes of the four turned corners.
            const float x = o.x + dx * cs + dy * sn, y = o.y - dx * sn + dy * cs;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    // SDL cuts positions and sizes to whole pixels and turns about rounded centres.
    constexpr float kMargin = 4;
    // A span from 10 to 20 grows to 6 to 24, a width of 18, before the target's edges cut it.
    const float fx0 = std::max(std::floor(x0 - kMargin), 0.0f), fy0 = std::max(std::floor(y0 - kMargin), 0.0f);
    const float fx1 = std::min(std::ceil(x1 + kMargin), static_cast<float>(width));
    const float fy1 = std::min(std::ceil(y1 + kMargin), static_cast<float>(height));
    // A picture wholly off the target ends up with its far edge at or before its near one; it
    // gives an empty box, which AddBox ignores.
    if (!(fx1 > fx0 && fy1 > fy0)) return {0, 0, 0, 0};
    return {static_cast<int>(fx0), static_cast<int>(fy0), static_cast<int>(fx1 - fx0), static_cast<int>(fy1 - fy0)};
}

void LayerCache::AddBox(std::vector<SDL_Rect>& boxes, SDL_Rect r) {
    if (r.w <= 0 || r.h <= 0) return;
    // Boxes that meet become one; past the limit, the two whose union is smallest.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const SDL_Rect& b = boxes[i];
            // The comparisons include equality, so boxes that only share an edge merge as well:
            // {0,0,10,10} and {10,0,5,5} become {0,0,15,10}.
            if (r.x <= b.x + b.w && b.x <= r.x + r.w && r.y <= b.y + b.h && b.y <= r.y + r.h) {
                // The union is taken before the erase because b refers into the vector. The scan
                // then starts again, as the grown r may now meet boxes it had already passed.
                SDL_UnionRect(&r, &b, &r);
                boxes.erase(boxes.begin() + static_cast<long>(i));
                merged = true;
                break;
            }
        }
    }
    boxes.push_back(r);
    if (boxes.size() <= kMaxBoxes) return;
    std::size_t bi = 0, bj = 1;
    long best = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            SDL_Rect u;
            SDL_UnionRect(&boxes[i], &boxes[j], &u);
            const long area = static_cast<long>(u.w) * u.h;
            if (best < 0 || area < best) {
                best = area;
                bi = i;
                bj = j;
            }
        }
    SDL_Rect u;
    SDL_UnionRect(&boxes[bi], &boxes[bj], &u);
    // bj is the larger index, so erasing it first leaves bi pointing at the right box.
    boxes.erase(boxes.begin() + static_cast<long>(bj));
    boxes.erase(boxes.begin() + static_cast<long>(bi));
    // The union may overlap boxes that neither part met, so it goes through the merging again.
    // Seven boxes lose two and gain at most one, which brings the list back to the limit.
    AddBox(boxes, u);
}

void LayerCache::Reset() {
    last_.clear();
    kept_.reset();
    under_.reset();
    backdrop_.reset();
    // Zero counts keep Present from using any copy until it has saved a new one.
    keptAt_ = underAt_ = backdropAt_ = 0;
    restored_ = 0;
    repaired_.clear();
}

bool LayerCache::Changed(const std::vector<DrawCommand>& now, std::size_t from, std::size_t to, std::size_t lastTo,
                         int width, int height, std::vector<SDL_Rect>& boxes) const {
    boxes.clear();
    bool clipChanged = false;
    auto mark = [&](const DrawCommand& c) {
        // A changed clip can alter where every call after it draws, which boxes of single calls
        // cannot express; the walk stops and the caller draws the layer in full.
        if (c.kind == DrawCommand::Kind::PushClip || c.kind == DrawCommand::Kind::PopClip) clipChanged = true;
        AddBox(boxes, Reach(c, width, height));
    };
    // Matched in order, looking a little ahead past calls that came or went (particles born or
    // gone): the matched calls are a common subsequence of the two lists.
    constexpr std::size_t kLookAhead = 64;
    // Both lists start at the same index because the calls before it are known to be equal in
    // both.
    std::size_t i = from, j = from;
    while ((i < lastTo || j < to) && !clipChanged) {
        if (i < lastTo && j < to && last_[i] == now[j]) {
            ++i;
            ++j;
            continue;
        }
        std::size_t skipLast = 0, skipNow = 0;
        // Finds the nearest match on either side. With A B C D last time and A C D now, B meets C;
        // one step ahead in the old list is C, so only B is marked and the rest matches again.
        for (std::size_t d = 1; d <= kLookAhead && !skipLast && !skipNow; ++d) {
            if (j < to && i + d < lastTo && last_[i + d] == now[j]) skipLast = d;
            else if (i < lastTo && j + d < to && last_[i] == now[j + d]) skipNow = d;
        }
        if (skipLast) {
            for (; skipLast; --skipLast) mark(last_[i++]);
        } else if (skipNow) {
            for (; skipNow; --skipNow) mark(now[j++]);
        } else {
            // No match nearby means a call was altered: its old and new places are both marked, so
            // a moved picture is erased where it was and drawn where it is.
            if (i < lastTo) mark(last_[i++]);
            if (j < to) mark(now[j++]);
        }
    }
    return !clipChanged;
}

void LayerCache::Present(Renderer2D& r, std::vector<DrawCommand>&& commands, const Color& clear,
                         std::size_t modalStart) {
    restored_ = 0;
    repaired_.clear();
    SDL_Surface* target = r.SoftwareTarget();
    // Without a modal, or without a software target, nothing is kept: Reset empties last_ as well,
    // so the next modal frame finds no equal calls and builds its copies afresh.
    if (modalStart == kNoModal || modalStart > commands.size() || !target || !r.LayerCacheOn()) {
        Reset();
        r.Clear(clear);
        for (const DrawCommand& c : commands) Replay(r, c);
        return;
    }
    // The layer under the modal is kept whole: it must close every clip it opens.
    int open = 0;
    for (std::size_t i = 0; i < modalStart; ++i)
        open += commands[i].kind == DrawCommand::Kind::PushClip ? 1 : commands[i].kind == DrawCommand::Kind::PopClip ? -1 : 0;
    if (open != 0) return Present(r, std::move(commands), clear, kNoModal);
    const int width = target->w, height = target->h;
    auto isClip = [](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::PushClip || c.kind == DrawCommand::Kind::PopClip;
    };
    // The calls at the start that are the same as the last frame's, cut back to where no clip
    // is open (the kept copies are taken there).
    std::size_t same = 0, stable = 0;
    int depth = 0;
    // Another clear colour changes the pixels behind everything, so no call then counts as the
    // same.
    if (lastClear_ == clear)
        while (same < commands.size() && same < last_.size() && same < modalStart && commands[same] == last_[same]) {
            const DrawCommand& c = commands[same++];
            depth += c.kind == DrawCommand::Kind::PushClip ? 1 : c.kind == DrawCommand::Kind::PopClip ? -1 : 0;
            // For Fill, PushClip, Sprite, PopClip with only the Sprite changed, same stops at 2
            // but stable stays at 1, before the clip opened.
            if (depth == 0) stable = same;
        }
    // The first copy holds only if all the calls in it are unchanged. It may be shorter than the
    // stable part; the full path below extends it.
    if (!(SameShape(kept_.get(), target) && keptAt_ > 0 && keptAt_ <= stable)) keptAt_ = 0;
    if (!SameShape(under_.get(), target)) underAt_ = 0;

    std::vector<SDL_Rect> boxes;
    bool repaired = false;
    // The modal's backdrop the same as the last frame's, over the same layer.
    const bool sameBackdrop = underAt_ == modalStart && modalStart < commands.size() && modalStart < last_.size() &&
                              !isClip(commands[modalStart]) && commands[modalStart] == last_[modalStart];
    std::size_t modalFrom = modalStart;
    bool layerStill = false;
    // Changed needs keptAt_ as a common start and underAt_ as the end of the old layer, hence the
    // tests before it. Boxes over more than half the target go to the full path: 460800 pixels at
    // 1280 by 720.
    const bool repairable = keptAt_ > 0 && underAt_ >= keptAt_ && underAt_ <= last_.size() &&
                            Changed(commands, keptAt_, modalStart, underAt_, width, height, boxes) &&
                            Area(boxes) * 2 <= static_cast<long>(width) * height;
    // The load comes last in the condition, so the target is overwritten only once the copy is
    // known to fit this frame.
    if (repairable && boxes.empty() && sameBackdrop && backdropAt_ == modalStart + 1 &&
        r.LoadTarget(backdrop_.get())) {
        // Nothing changed under the modal nor its backdrop: both come from the copy.
        repaired = true;
        restored_ = modalFrom = backdropAt_;
    } else if (repairable) {
        layerStill = boxes.empty();
        for (const SDL_Rect& box : boxes) {
            // Inside the box, the layer under the modal again: the first copy, then every call
            // after it that reaches the box. The pixels outside it are thrown away.
            r.LoadTarget(kept_.get(), &box);
            r.PushClip(box);
            // Only the box is saved back below and the whole target is reloaded after the loop, so
            // the renderer may draw past this clip.
            r.SetClipSavesWorkOnly(true);
            for (std::size_t i = keptAt_; i < modalStart; ++i) {
                const DrawCommand& c = commands[i];
                SDL_Rect reach = Reach(c, width, height), inside;
                // Clip calls have an empty reach but must all be replayed, or pushes and pops
                // would no longer pair up and later calls would draw under the wrong clip.
                if (isClip(c) || SDL_IntersectRect(&reach, &box, &inside)) Replay(r, c);
            }
            r.SetClipSavesWorkOnly(false);
            r.PopClip();
            r.SaveTarget(under_.get(), &box);
        }
        repaired_ = std::move(boxes);
        // The repaired copy now matches this frame's calls, whose number may differ from the last
        // frame's.
        underAt_ = modalStart;
        // The repairs left stray pixels around the boxes, so the whole layer is loaded before the
        // modal is drawn.
        repaired = r.LoadTarget(under_.get());
        if (repaired) restored_ = modalStart;
    }
    if (!repaired) {
        std::size_t from = 0;
        if (keptAt_ > 0 && r.LoadTarget(kept_.get())) {
            from = restored_ = keptAt_;
        } else {
            // Without a usable first copy the layer starts from a cleared target and from call 0.
            keptAt_ = 0;
            r.Clear(clear);
        }
        if (stable > from) {
            // Draws only the calls between the old first copy and the end of the stable part, then
            // saves there, so the first copy moves forward as more of the frame proves still.
            for (std::size_t i = from; i < stable; ++i) Replay(r, commands[i]);
            if (!SameShape(kept_.get(), target))
                kept_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, target->format->format));
            // A failed allocation or save leaves the count at zero: the frame is still drawn
            // correctly, only without a copy for the next one.
            keptAt_ = kept_ && r.SaveTarget(kept_.get()) ? stable : 0;
            from = stable;
        }
        for (std::size_t i = from; i < modalStart; ++i) Replay(r, commands[i]);
        if (!SameShape(under_.get(), target))
            under_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, target->format->format));
        underAt_ = under_ && r.SaveTarget(under_.get()) ? modalStart : 0;
    }
    // modalFrom moves only when the backdrop copy was used. Otherwise the layer may have changed
    // beneath it, so its count is dropped until it is saved again below.
    if (modalFrom == modalStart) backdropAt_ = 0;
    for (std::size_t i = modalFrom; i < commands.size(); ++i) {
        Replay(r, commands[i]);
        // Over a layer that stood still, a backdrop unchanged since the last frame (a pop-up's
        // shade) is kept drawn too: while both stand, the frame starts from that copy.
        if (i == modalStart && modalFrom == modalStart && layerStill && sameBackdrop) {
            if (!SameShape(backdrop_.get(), target))
                backdrop_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, target->format->format));
            // The count includes the backdrop call itself, so a later frame that loads this copy
            // goes on with the first call after it.
            backdropAt_ = backdrop_ && r.SaveTarget(backdrop_.get()) ? modalStart + 1 : 0;
        }
    }
    // Moved only now, since the loops above read both lists; the counts set in this frame refer to
    // this list from here on.
    last_ = std::move(commands);
    lastClear_ = clear;
}

}  // namespace engine
