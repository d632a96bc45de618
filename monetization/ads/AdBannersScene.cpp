/*
 * Builds a scene that puts the banner units of one settings variant on screen together.
 * RegisterAdBannersScene ties the scene's name to BuildScene, which lays out the backdrop and
 * title and adds the component that does the work. Its Start reads the settings and makes,
 * initializes and shows the units, or logs an error and makes none when the settings are absent.
 * The units live in one list, which DumpState reports and OnDestroy empties.
 */
#include "monetization/ads/AdBannersScene.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "framework/SettingsResources.h"
#include "framework/Trace.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/HouseAdCard.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;

namespace {

constexpr const char* kVariant = "AdBannersSettings";
constexpr engine::Color kNight{24 / 255.f, 40 / 255.f, 86 / 255.f, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};

}  // namespace

// Owns the scene's banner units for as long as the scene lasts.
class AdBannersDemo : public engine::ComponentT<AdBannersDemo> {
  public:
    std::vector<std::shared_ptr<Ad_Banner>> units;

    void Start() override {
        HouseAdCard::Ensure();  // the canvas the strips are drawn on, and the network's tick
        SettingsAsset asset = SettingsResources::Load(kVariant);
        if (!asset) {
            Trace::LogError(std::string("ADS: the banner scene has no settings ") + kVariant);
            return;
        }
        const AdSettings settings = AdSettings::FromJson(*asset);
        std::shared_ptr<const houseads::AdRequest> request = AdManager_Template::Request();
        // With no request from the manager, a default one is made, and the units share it.
        if (!request) request = std::make_shared<houseads::AdRequest>();
        // Through the manager's queue when the ads service runs; else at once.
        std::function<void(AdAction)> handOff;
        if (AdManager_Template::i())
            handOff = [](AdAction act) { AdManager_Template::Enqueue(std::move(act)); };
        for (AdConfig config : settings.BannerConfigs) {
            config.AdType = Ad_Type::Banner;
            config.Real_AdUnitID = config.AdUnitID_Android;
            // A search from position 0 can only match at the start, so this tests the prefix. An
            // entry that fails is logged and skipped, and the loop goes on.
            if (config.Real_AdUnitID.rfind("ca-app-pub", 0) != 0) {
                Trace::LogError("AdUnitID for Banner Alias: " + config.Alias +
                                " is NOT CORRECT! it has to start with 'ca-app-pub'.");
                continue;
            }
            auto unit = std::make_shared<Ad_Banner>();
            // The no-ads handler asks the manager each time it is called, so a later change is
            // seen without initializing the unit again.
            unit->Initialize(
                config, request, [] { return AdManager_Template::GetNoAds(); }, handOff);
            // A new unit has no view yet, so Show goes through its load path.
            unit->Show();
            units.push_back(std::move(unit));
        }
    }
    void OnDestroy() override { units.clear(); }
    void DumpState(nlohmann::json& out) const override {
        // Set before the loop so that a scene without units dumps an empty array instead of no
        // entry.
        out["units"] = nlohmann::json::array();
        for (const auto& u : units)
            out["units"].push_back({{"alias", u->Alias},
                                    {"size", static_cast<int>(u->BannerSize)},
                                    {"position", static_cast<int>(u->BannerPosition)},
                                    {"exists", u->Exists()},
                                    {"shown", u->Shown()},
                                    {"loading", u->is_Loading()}});
    }
};

namespace {

void BuildScene() {
    GameObject* root = GameObject::Create("AdBannersCanvas");
    widgets::AddScreenCanvas(root, 0);
    GameObject* back = widgets::Stretch("Backdrop", root);
    widgets::AddImage(back, "White", {.color = kNight});
    GameObject* title = widgets::Node("Title", root, {0.5f, 0.5f}, {0, 420}, {1000, 140});
    widgets::AddLocalizedLabel(title, "<AD_BANNERS_TITLE>",
                               Localization::Translate("<AD_BANNERS_TITLE>"),
                               {.size = 80, .outline = 4, .minSize = 40}, kGold);
    root->AddComponent<AdBannersDemo>();
}

}  // namespace

void RegisterAdBannersScene() {
    engine::SceneManager::RegisterScene("AdBanners", [](engine::Scene&) { BuildScene(); });
}
