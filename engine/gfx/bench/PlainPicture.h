#pragma once
// The plainest SDL program drawing a fixed picture, for the drawing benchmarks to measure the
// engine against: every piece is rasterised once at its drawn size (its constant tint multiplied
// in) and converted to the target's pixel format, as an SDL program does with its images; each
// frame copies them one to one, unscaled, opaque pieces with SDL_BLENDMODE_NONE and the rest
// alpha-blended; texts keep only the box their ink covers. There is no clear when the first piece is opaque and covers the target.
//
//   engine::bench::PlainPicture plain(target.renderer().sdl(), target.surface());
//   plain.Add(surface, {0, 0, 1080, 1920});
//   for (auto _ : state) plain.Draw();

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace engine::bench {

class PlainPicture {
  public:
    PlainPicture(SDL_Renderer* renderer, SDL_Surface* target) : r_(renderer), target_(target) {}
    ~PlainPicture() {
        for (const Piece& p : pieces_) SDL_DestroyTexture(p.texture);
    }
    PlainPicture(const PlainPicture&) = delete;
    PlainPicture& operator=(const PlainPicture&) = delete;

    // A piece drawn at dst; tint (0-255 per channel) is multiplied into a copy of the pixels.
    // Answers false when the pixels cannot be used.
    bool Add(SDL_Surface* pixels, SDL_Rect dst, SDL_Color tint = {255, 255, 255, 255}) {
        if (!pixels || dst.w <= 0 || dst.h <= 0 || tint.a == 0) return false;
        SDL_Surface* copy = SDL_ConvertSurfaceFormat(pixels, target_->format->format, 0);
        if (!copy) return false;
        return Keep(copy, dst, tint);
    }

    // A text drawn at dst: only the box its ink covers is kept, as a text rasteriser hands
    // an SDL program a surface just large enough for its text.
    bool AddText(SDL_Surface* pixels, SDL_Rect dst, SDL_Color tint = {255, 255, 255, 255}) {
        if (!pixels || dst.w <= 0 || dst.h <= 0 || tint.a == 0) return false;
        SDL_Surface* all = SDL_ConvertSurfaceFormat(pixels, target_->format->format, 0);
        if (!all) return false;
        int x0 = all->w, y0 = all->h, x1 = -1, y1 = -1;
        for (int y = 0; y < all->h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(all->pixels) + y * all->pitch);
            for (int x = 0; x < all->w; ++x)
                if ((row[x] & all->format->Amask) != 0) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        }
        if (x1 < 0) {
            SDL_FreeSurface(all);
            return false;
        }
        SDL_Rect ink{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, ink.w, ink.h, 32, all->format->format);
        if (copy) {
            SDL_SetSurfaceBlendMode(all, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(all, &ink, copy, nullptr);
        }
        SDL_FreeSurface(all);
        if (!copy) return false;
        return Keep(copy, {dst.x + x0, dst.y + y0, ink.w, ink.h}, tint);
    }

  private:
    // Takes the copy (in the target's format) over, tints it and uploads it.
    bool Keep(SDL_Surface* copy, SDL_Rect dst, SDL_Color tint) {
        const bool tinted = tint.r != 255 || tint.g != 255 || tint.b != 255 || tint.a != 255;
        bool opaque = true;
        for (int y = 0; y < copy->h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(copy->pixels) + y * copy->pitch);
            for (int x = 0; x < copy->w; ++x) {
                Uint8 cr, cg, cb, ca;
                SDL_GetRGBA(row[x], copy->format, &cr, &cg, &cb, &ca);
                if (tinted) {
                    cr = static_cast<Uint8>(cr * tint.r / 255);
                    cg = static_cast<Uint8>(cg * tint.g / 255);
                    cb = static_cast<Uint8>(cb * tint.b / 255);
                    ca = static_cast<Uint8>(ca * tint.a / 255);
                    row[x] = SDL_MapRGBA(copy->format, cr, cg, cb, ca);
                }
                if (ca != 255) opaque = false;
            }
        }
        SDL_Texture* tex = SDL_CreateTextureFromSurface(r_, copy);
        SDL_FreeSurface(copy);
        if (!tex) return false;
        SDL_SetTextureBlendMode(tex, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        pieces_.push_back({tex, dst, opaque});
        return true;
    }

  public:
    // One frame of the picture.
    void Draw() {
        if (!CoversTarget()) {
            SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
            SDL_RenderClear(r_);
        }
        for (const Piece& p : pieces_) SDL_RenderCopy(r_, p.texture, nullptr, &p.dst);
        SDL_RenderFlush(r_);
    }

    std::size_t size() const { return pieces_.size(); }
    std::size_t opaqueCount() const {
        std::size_t n = 0;
        for (const Piece& p : pieces_) n += p.opaque ? 1 : 0;
        return n;
    }
    bool CoversTarget() const {
        return !pieces_.empty() && pieces_[0].opaque && pieces_[0].dst.x <= 0 && pieces_[0].dst.y <= 0 &&
               pieces_[0].dst.x + pieces_[0].dst.w >= target_->w &&
               pieces_[0].dst.y + pieces_[0].dst.h >= target_->h;
    }

  private:
    struct Piece {
        SDL_Texture* texture;
        SDL_Rect dst;
        bool opaque;
    };
    SDL_Renderer* r_;
    SDL_Surface* target_;
    std::vector<Piece> pieces_;
};

}  // namespace engine::bench
