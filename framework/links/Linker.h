#pragma once

// Module "Linker": opens the game's outside links. The social and store links try the address
// of the matching phone app first and open the web address when the app did not take over
// (no pause within "WaitForSecond" seconds). Addresses are settings ("LinkerSettings"); a link
// whose web address is empty is unavailable and its button hides. The terms page ships under
// the resources folder and opens as a file URL.
//
//   Linker_Template::i()->OPEN_MARKET_LINK();
//   if (!Linker_Template::Available(Linker_Template::Link::Market)) button->SetActive(false);

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/Object.h"
#include "engine/Routine.h"

struct LinkerSettings {
    std::string FBInAppPreURL, FBInAppPostURL, FBBrowserURL;
    std::string TWInAppURL, TWUsername, TwitterBrosserURL;
    std::string AndroidInAppPreURL, AndroidInAppBundleId, AndroidBrowserURL;
    std::string IOSInAppPreURL, IOSInAppId, IOSBrowserURL;
    std::string CookiesAndroid, CookiesIOS;  // resource-relative pages or web addresses
    float WaitForSecond = 1;

    static LinkerSettings FromJson(const nlohmann::json& j);
};

class Linker_Template : public engine::ComponentT<Linker_Template> {
  public:
    enum class Link { Facebook, Twitter, Market, Cookies };

    static Linker_Template* i();
    static Linker_Template* instance() { return i(); }

    void Initialize(const LinkerSettings& mySettings) { settings = mySettings; }
    const LinkerSettings& Settings() const { return settings; }
    // False when the link has no address (its button hides).
    static bool Available(Link link);

    void OPEN_FB_LINK();
    void OPEN_TWITTER_LINK();
    void OPEN_MARKET_LINK();
    void OPEN_COOKIES_LINK();
    void OpenShare(std::string firstURL, std::string secondURL, float wait);
    // The terms page as the URL handed to the opener.
    std::string CookiesURL() const;

    bool Sharing = false;
    bool IsAppLeft = false;

    void Awake() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    engine::Routine Attempt(std::string firstURL, std::string secondURL, float wait);
    LinkerSettings settings;
    static inline engine::Weak<Linker_Template> _instance;
};

class Linker : public engine::ComponentT<Linker, Linker_Template> {};

void RegisterLinkerModules();
