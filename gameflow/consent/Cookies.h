#pragma once

// The cookies banner for players in the European Union and the terms-page button.
//
//   engine::GameObject* banner = AddCookiesBanner(canvasRoot);   // a strip at the bottom
//   Cookies::i()->CloseCookies();        // hides it for good (CookiesSeen, saved with the profile)
//   go->AddComponent<OpenLinkForGDPR>(); // beside a TButton: its click opens the terms page
//
// The banner shows at its start only when a game flow exists, the profile has not seen it
// and EuUserCheck::isEuUser() answers true. Closing it sets the profile's CookiesSeen without
// saving: the flag reaches the file with the profile's next save (pause, quit, a match).

#include "engine/Object.h"

class Cookies : public engine::ComponentT<Cookies> {
  public:
    // The banner's object (shown or hidden); set by whoever builds the banner.
    engine::Weak<engine::GameObject> CookiesGO;

    static Cookies* i();
    static Cookies* instance() { return i(); }

    bool Showing() const;
    // Hides a showing banner and marks it seen; a hidden banner leaves the flag alone.
    void CloseCookies();
    // Opens the terms page through the links module, then closes the banner.
    void OpenCookiesURL();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(CookiesGO); }

  private:
    void Hide();
    static inline engine::Weak<Cookies> _instance;
};

// The terms-page button: OpenLink opens the terms page (Linker OPEN_COOKIES_LINK). Beside a
// TButton it answers the button's click, and hides its object when no terms page is set.
class OpenLinkForGDPR : public engine::ComponentT<OpenLinkForGDPR> {
  public:
    void OpenLink();
    void Start() override;
};

// Builds the banner under a canvas object (the home scene's): a dark strip across the bottom
// with the cookie, the localized notice, a close button and a terms button. Answers the
// banner's root, which carries the Cookies component; it starts hidden or shown by the rules.
engine::GameObject* AddCookiesBanner(engine::GameObject* canvas);
