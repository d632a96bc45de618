#pragma once

// Module "FBInit": starts the social network's SDK and keeps the app's activation current
// (at start and on every return from a pause), and the game's app events.
//
//   FB_Controller::LogViewContentEvent("coins_pack_1", "EUR", 1.99);   // a listed store product
//   FB_Controller::LogAchieveLevelEvent(3);                            // the profile's new rank
//
// Events go to the SDK (platform/social), which writes them to "social_events.jsonl".

#include <string>
#include <vector>

#include "engine/Object.h"
#include "framework/VelmorInitializer.h"

class FB_Controller : public engine::ComponentT<FB_Controller> {
  public:
    static constexpr const char* CONTENT_TYPE_IAP = "IAP";

    void Start() override;
    void OnApplicationPause(bool paused) override;
    // The SDK's state (initialised, logged in, activations, the granted permissions).
    void DumpState(nlohmann::json& out) const override;

    static void LogViewContentEvent(const std::string& contentId, const std::string& currency, double price);
    static void LogAddToCartEvent(const std::string& contentId, const std::string& currency, double price);
    static void LogAchieveLevelEvent(float level);
    static void LogPurchased(const std::string& contentID, const std::string& currency, double price);

    // The level written as text: "3" for 3, "2.5" for 2.5.
    static std::string LevelText(float level);

  private:
    static void Activate();
};

class FBInitializer : public VelmorInitializerT<FBInitializer> {
  public:
    static constexpr const char* Name = "FBInit";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_FBI";
    static std::vector<std::string> Dependencies() { return {}; }
    void Initialize(VelmorInitParameters p) override;
};

void RegisterFBInitModules();
