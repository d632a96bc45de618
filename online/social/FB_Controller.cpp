/*
 * Passes the game's app events to the SDK singleton and sends both the start and the return from a
 * pause through one activation path. The initializer puts the controller on the host object. The
 * event methods are static and keep no state here, so they need no controller instance, and they
 * narrow double prices to float for the SDK.
 */
#include "online/social/FB_Controller.h"

#include <charconv>

#include "platform/social/SocialSdk.h"

using platform::social::SocialSdk;

void FB_Controller::Start() { Activate(); }

void FB_Controller::OnApplicationPause(bool paused) {
    if (!paused) Activate();
}

void FB_Controller::DumpState(nlohmann::json& out) const { SocialSdk::Get().DumpState(out); }

// An initialised SDK is activated directly; otherwise activation waits in the callback given to
// Init. That callback captures nothing and fetches the SDK again, so it does not depend on this
// component still existing.
void FB_Controller::Activate() {
    SocialSdk& sdk = SocialSdk::Get();
    if (sdk.IsInitialized())
        sdk.ActivateApp();
    else
        sdk.Init([] { SocialSdk::Get().ActivateApp(); });
}

void FB_Controller::LogViewContentEvent(const std::string& contentId, const std::string& currency, double price) {
    SocialSdk::Get().LogAppEvent("fb_mobile_content_view", static_cast<float>(price),
                                 {{"fb_content_type", CONTENT_TYPE_IAP},
                                  {"fb_content_id", contentId},
                                  {"fb_currency", currency}});
}

void FB_Controller::LogAddToCartEvent(const std::string& contentId, const std::string& currency, double price) {
    SocialSdk::Get().LogAppEvent("fb_mobile_add_to_cart", static_cast<float>(price),
                                 {{"fb_content_id", contentId},
                                  {"fb_content_type", CONTENT_TYPE_IAP},
                                  {"fb_currency", currency}});
}

std::string FB_Controller::LevelText(float level) {
    char buf[32];
    // to_chars writes no terminating zero, so the string must end at r.ptr: 2.5 fills three
    // characters of the buffer.
    auto r = std::to_chars(buf, buf + sizeof buf, level);
    return std::string(buf, r.ptr);
}

void FB_Controller::LogAchieveLevelEvent(float level) {
    SocialSdk::Get().LogAppEvent("fb_mobile_level_achieved", level, {{"fb_level", LevelText(level)}});
}

void FB_Controller::LogPurchased(const std::string& contentID, const std::string& currency, double price) {
    SocialSdk::Get().LogPurchase(static_cast<float>(price), currency,
                                 {{"fb_content_type", CONTENT_TYPE_IAP}, {"fb_content_id", contentID}});
}

void FBInitializer::Initialize(VelmorInitParameters p) {
    // An object that already has a controller keeps it, so a repeated call does not double the
    // activations. With no object, the callback still runs.
    if (p.gameObject && !p.gameObject->GetComponent<FB_Controller>()) p.gameObject->AddComponent<FB_Controller>();
    // Ready at once; the SDK finishes its start on its own.
    if (p.Callback) p.Callback();
}

void RegisterFBInitModules() { FBInitializer::AttachToInitialization(); }
