#pragma once
// The match board the drawing benchmarks share: a 1080x1920 canvas drawn by the software
// renderer over a full-screen arena, with the board frame, 49 tiles with colour effects (some
// greyed, some oversaturated, some with a shine) and a HUD of eight labels.
//
//   engine::bench::BoardScene scene;
//   scene.AddBoard(0.4f, {"12", "Round 3/5", ...});
//   scene.engine.RunFrame();  scene.engine.RenderNow();

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/Text.h"
#include "engine/gfx/UISystem.h"

namespace engine::bench {

inline constexpr const char* kTileColours[6] = {"Rojo", "Azul", "Verde", "Naranja", "Rosa", "Amarillo"};

// The tile sprite and saturation of board cell i, as the board below lays them out.
inline std::string TileSprite(int i) {
    std::string name = std::string("Tile_") + kTileColours[(i * 5 + i / 7) % 6];
    if (i % 11 == 3) name += "_Horizontal4";
    return name;
}
inline float TileSaturation(int i) { return i % 3 == 0 ? 25 : (i % 7 == 0 ? 162 : 100); }

inline GameObject* Child(const char* name, GameObject* parent, Vector2 anchor, Vector2 pos,
                         Vector2 size) {
    auto* go = GameObject::Create(name, parent);
    auto* rt = RectTransform::Of(go);
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return go;
}

struct BoardScene {
    Engine engine;
    RenderTarget target{1080, 1920};
    GameObject* root = nullptr;

    BoardScene() {
        UIScreen::Set(1080, 1920, 420);
        UISystem::Get().Install(engine);
        UISystem::Get().SetRenderer(&target.renderer());
        root = GameObject::Create("Canvas");
        root->AddComponent<Canvas>();
        auto* scaler = root->AddComponent<CanvasScaler>();
        scaler->uiScaleMode = CanvasScaler::ScaleWithScreenSize;
        scaler->referenceResolution = {1080, 1920};
        auto* bg = Child("Background", root, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
        bg->AddComponent<Image>()->SetSprite("Background_Arena");
    }
    ~BoardScene() {
        UISystem::Get().Uninstall();
        UISystem::Get().SetRenderer(nullptr);
    }
    BoardScene(const BoardScene&) = delete;
    BoardScene& operator=(const BoardScene&) = delete;

    // The board with its tiles (a shine band at shineLocation on every ninth) and the HUD
    // labels, in reading order; returns the labels.
    std::vector<Label*> AddBoard(float shineLocation, const std::vector<std::string>& hud) {
        auto* frame = Child("BoardFrame", root, {0.5f, 0.5f}, {0, -120}, {992, 992});
        auto* fi = frame->AddComponent<Image>();
        fi->SetSprite("BoardBackground");
        fi->type = ImageType::Sliced;
        auto* board = Child("Board", root, {0.5f, 0.5f}, {0, -120}, {952, 952});
        auto* grid = board->AddComponent<GridLayoutGroup>();
        grid->cellSize = {136, 136};
        grid->constraint = GridLayoutGroup::FixedColumnCount;
        grid->constraintCount = 7;
        auto shine = std::make_shared<Material>();
        shine->SetFloat("_ShineLocation", shineLocation);
        shine->SetFloat("_ShineWidth", 0.3f);
        for (int i = 0; i < 49; ++i) {
            auto* tile = GameObject::Create(
                "X: " + std::to_string(i % 7) + ", Y:" + std::to_string(i / 7), board);
            RectTransform::Of(tile);
            auto* img = tile->AddComponent<Image>();
            img->SetSprite(TileSprite(i));
            tile->AddComponent<ColorEffect>()->saturation = TileSaturation(i);
            if (i % 9 == 0) img->material = shine;
        }
        std::vector<Label*> labels;
        for (std::size_t i = 0; i < hud.size(); ++i) {
            const float col = static_cast<float>(i % 4), row = static_cast<float>(i / 4);
            auto* go = Child("Hud", root, {0.5f, 1}, {-400.0f + col * 260.0f, -120.0f - row * 120.0f},
                             {240, 100});
            auto* l = go->AddComponent<Label>();
            l->settings.fontSize = 44;
            l->settings.fontStyle = FontBold;
            l->settings.alignment = TextAnchor::MiddleCenter;
            l->SetText(hud[i]);
            labels.push_back(l);
        }
        return labels;
    }
};

}  // namespace engine::bench
