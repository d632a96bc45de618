#include "app/SplashScene.h"

#include <algorithm>

#include "app/Modules.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/save/CipherSettings.h"
#include "gameflow/screens/StartScreens.h"
#include "ui/localization/LocalizedComponents.h"

namespace {

constexpr engine::Color kBackground{38 / 255.f, 70 / 255.f, 140 / 255.f, 1};
constexpr engine::Color kBand{1, 1, 1, 40 / 255.f};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kPale{235 / 255.f, 240 / 255.f, 1, 1};

// A child stretched between two heights of its parent (fractions from the bottom).
engine::GameObject* Band(const char* name, engine::GameObject* parent, float yMin, float yMax) {
    engine::GameObject* go = engine::GameObject::Create(name, parent);
    engine::RectTransform* rt = engine::RectTransform::Of(go);
    rt->anchorMin = {0, yMin};
    rt->anchorMax = {1, yMax};
    rt->sizeDelta = {0, 0};
    return go;
}

// A translated label; it shows `text` until the localization service is ready.
void AddLabel(engine::GameObject* go, const std::string& key, const std::string& text, int size,
              bool bold, engine::Color color) {
    auto* label = go->AddComponent<LocalizationText>();
    label->Key = key;
    label->SetText(text);
    label->settings.fontSize = size;
    label->settings.fontStyle = bold ? engine::FontBold : engine::FontNormal;
    label->settings.alignment = engine::TextAnchor::MiddleCenter;
    label->settings.horizontalOverflow = engine::HorizontalWrapMode::Overflow;
    label->color = color;
}

}  // namespace

void RegisterSplashScene() {
    engine::SceneManager::RegisterScene("Splash", [](engine::Scene&) {
        engine::GameObject* canvas = engine::GameObject::Create("SplashCanvas");
        canvas->AddComponent<engine::Canvas>();
        SplashView* view = canvas->AddComponent<SplashView>();
        // Text sizes follow the width of a portrait screen, and on a wide one the width of the
        // portrait area that fits its height, since the bands take shares of the height.
        const int screenWidth = engine::Screen::Width();
        const int width = std::min(screenWidth, engine::Screen::Height() * 9 / 16);

        Band("Background", canvas, 0, 1)->AddComponent<engine::Image>()->color = kBackground;
        Band("Band", canvas, 0.4f, 0.6f)->AddComponent<engine::Image>()->color = kBand;
        AddLabel(Band("Title", canvas, 0.48f, 0.58f), "<GAME_NAME>", view->title,
                 std::max(8, width / 9), true, kGold);
        AddLabel(Band("Subtitle", canvas, 0.42f, 0.48f), "<GAME_TAGLINE>", "a match-3 duel",
                 std::max(6, width / 24), false, kPale);

        // The player hears at once when nothing of this run can be kept.
        if (!CipherSettings::Unavailable().empty()) {
            // Below the loading line, which stands 260 pixels up.
            engine::GameObject* notice = Band("SaveNotice", canvas, 0.01f, 0.11f);
            AddLabel(notice, "<SAVE_UNAVAILABLE>",
                     "Saving is unavailable:\nyour progress will not be kept",
                     std::max(6, std::min(screenWidth, engine::Screen::Height()) / 26), true, kGold);
            notice->GetComponent<engine::Label>()->settings.horizontalOverflow =
                engine::HorizontalWrapMode::Wrap;
        }

        // The splash clip on the title, its end reported to the game flow; the loading line.
        AddSplashCanvas(canvas, nullptr);

        // The module loader starts the framework modules from here.
        AddModuleLoader();
    });
}
