#pragma once
// A frame's drawing kept as a list of renderer calls, and the layer cache built on it.
//
// While a renderer records, its drawing calls (DrawSprite, DrawTexture, FillRect, PushClip,
// PopClip) are appended to a list instead of drawn; Replay draws them later through the same
// calls. Two lists compare equal call for call when they would draw the same pixels on the
// same target: each call keeps the textures it reads (so none is freed and its address reused
// while the list lives) and the version they had.
//
// LayerCache draws a recorded frame on a software target. While a modal is open (a canvas
// drawn over another one that begins with a picture over the whole target: a pop-up's shade)
// the screen under it usually stands still. Two copies of the target are kept: after the part
// at the start of the frame that is the same as in the last frame, and after everything under
// the modal. The calls between the two that changed (a sparkle, a moved tile, a new text, a
// texture whose pixels changed), matched in order against the last frame's, give a box: only
// there is the layer under the modal drawn again, from the first copy; the modal and what is
// over it are drawn every frame. While nothing under the modal changes, a third copy holds the
// modal's backdrop (its shade) drawn over that layer as well.
//
//   std::vector<engine::DrawCommand> list;
//   renderer.BeginRecording(&list);  ...draw...  renderer.EndRecording();
//   renderer.layers().Present(renderer, std::move(list), {0, 0, 0, 1}, modalStart);

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Math.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/Surface.h"
#include "engine/gfx/Texture.h"

namespace engine {

struct DrawCommand {
    enum class Kind : std::uint8_t { Sprite, Texture, Fill, PushClip, PopClip };
    Kind kind = Kind::Fill;
    // Sprite: the sprite's texture, region and borders; Texture: the whole texture.
    TexturePtr texture;
    unsigned version = 0;
    SDL_Rect rect{0, 0, 0, 0};
    Borders border;
    DrawParams params;
    // Fill: the rectangle and colour; PushClip: the clip.
    SDL_FRect area{0, 0, 0, 0};
    Color colour;
    SDL_Rect clip{0, 0, 0, 0};

    bool operator==(const DrawCommand& o) const;
};

bool SameParams(const DrawParams& a, const DrawParams& b);

// Draws a recorded call on the renderer (which must not be recording).
void Replay(Renderer2D& renderer, const DrawCommand& command);

class LayerCache {
  public:
    static constexpr std::size_t kNoModal = static_cast<std::size_t>(-1);
    // Draws the frame `commands` over a target cleared to `clear`. `modalStart` is the first call
    // of the top-most modal over other canvases (kNoModal: none open). With one open, on a
    // software target, what is under it comes from kept copies: the start of the frame that is
    // the same as the last frame's, and the layer under the modal as it was, drawn again only
    // inside the box of the calls that changed. Takes the list (kept for the next frame).
    void Present(Renderer2D& renderer, std::vector<DrawCommand>&& commands, const Color& clear,
                 std::size_t modalStart);
    // Whether the first call of a canvas makes it a modal's backdrop: a picture or rectangle,
    // neither turned nor clipped, over the whole target.
    static bool CoversTarget(const DrawCommand& first, int width, int height);
    // The pixels a call may change (its picture's box, turned as it is, and a margin for SDL's
    // rounding), cut to the target.
    static SDL_Rect Reach(const DrawCommand& command, int width, int height);
    // Forgets the kept copies and the last frame.
    void Reset();

    // Calls of the last frame that came from kept copies instead of being drawn.
    std::size_t RestoredCalls() const { return restored_; }
    // The boxes under the modal the last frame drew again.
    const std::vector<SDL_Rect>& Repaired() const { return repaired_; }
    static constexpr std::size_t kMaxBoxes = 6;

  private:
    // The boxes of the calls in [from, to) of this frame and [from, lastTo) of the last that the
    // other does not have in the same order; false when a clip changed.
    bool Changed(const std::vector<DrawCommand>& now, std::size_t from, std::size_t to, std::size_t lastTo,
                 int width, int height, std::vector<SDL_Rect>& boxes) const;
    // Adds r to boxes that never overlap, at most kMaxBoxes of them.
    static void AddBox(std::vector<SDL_Rect>& boxes, SDL_Rect r);
    std::vector<DrawCommand> last_;
    Color lastClear_{};
    // The target after the first keptAt_ calls, and after the first underAt_ (the calls under
    // the last frame's modal).
    SurfacePtr kept_, under_;
    std::size_t keptAt_ = 0, underAt_ = 0;
    // The target after the modal's backdrop too, drawn over the layer under it (0: none kept).
    SurfacePtr backdrop_;
    std::size_t backdropAt_ = 0;
    std::size_t restored_ = 0;
    std::vector<SDL_Rect> repaired_;
};

}  // namespace engine
