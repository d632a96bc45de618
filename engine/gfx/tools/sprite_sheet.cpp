// Draws every sprite of resources/Sprites on one sheet: sprite_sheet OUT.png [cell]
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/Text.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sprite_sheet OUT.png [cell]\n");
        return 2;
    }
    // Text that is not a number reads as 0 and ends up at the minimum of 32, as does any smaller
    // size.
    int cell = argc > 2 ? std::max(32, std::atoi(argv[2])) : 136;
    std::vector<std::string> names;
    for (auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(GAME_RESOURCES_DIR) / "Sprites"))
        if (e.path().extension() == ".svg") names.push_back(e.path().stem().string());
    // Directory iteration has no defined order; sorting keeps the sheet the same from run to run.
    std::sort(names.begin(), names.end());
    const int cols = 10, label = 18;
    // Rounds up so a part-filled last row still gets space: 23 names give 32 / 10 = 3 rows.
    int rows = static_cast<int>((names.size() + cols - 1) / cols);
    engine::RenderTarget target(cols * (cell + 8), rows * (cell + 8 + label));
    auto& r = target.renderer();
    r.Clear({0.16f, 0.2f, 0.36f, 1});
    engine::TextSettings ts;
    ts.fontSize = 11;
    ts.alignment = engine::TextAnchor::UpperCenter;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each slot is 8 wider than the cell, and the 4 centres the cell in it. With a cell of
        // 136, index 12 is column 2, row 1: x = 2 * 144 + 4 = 292 and y = 162 + 4 = 166.
        float x = static_cast<float>((i % cols) * (cell + 8) + 4);
        float y = static_cast<float>((i / cols) * (cell + 8 + label) + 4);
        auto s = engine::SpriteLibrary::Get().Load(names[i], cell, cell);
        // A sprite that does not load leaves its slot empty, label included; the others keep their
        // places.
        if (!s) continue;
        engine::DrawParams p;
        p.dst = {x, y, static_cast<float>(cell), static_cast<float>(cell)};
        if (s->border.Any()) p.type = engine::ImageType::Sliced;
        r.DrawSprite(*s, p);
        auto lay = engine::LayoutText(names[i], ts, static_cast<float>(cell + 8),
                                      static_cast<float>(label));
        auto img = engine::RenderText(lay, cell + 8, label);
        auto tex = std::make_shared<engine::Texture>(std::move(img));
        engine::DrawParams tp;
        // The label is as wide as the whole slot, so it starts 4 left of the sprite.
        tp.dst = {x - 4, y + cell + 2, static_cast<float>(cell + 8), static_cast<float>(label)};
        r.DrawTexture(*tex, tp);
    }
    // Flushes SDL's queued drawing before the target's pixels are saved.
    SDL_RenderPresent(r.sdl());
    return target.SavePng(argv[1]) ? 0 : 1;
}
