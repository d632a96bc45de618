/*
 * Decides whether the cookies notice shows, records its dismissal and builds its strip in code.
 * AddCookiesBanner creates the objects and attaches Cookies; Awake then keeps a single instance,
 * and Start picks shown or hidden from the live profile and the EU check. Both of the strip's
 * buttons end in CloseCookies, which hides it and marks the profile. OpenLinkForGDPR is a separate
 * terms button that works without a banner.
 */
#include "gameflow/consent/Cookies.h"

#include <nlohmann/json.hpp>

#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Trace.h"
#include "framework/links/EuUserCheck.h"
#include "framework/links/Linker.h"
#include "gameflow/flow/GameFlow.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;
using engine::Vector2;

namespace {

// The game flow's live profile; none before a game flow exists. The flow is looked up in the
// scene, since its accessor answers none once a quit is asked for (the quit still saves).
::Profile* LiveProfile() {
    if (GameFlow_Template::isInstaceNull()) return nullptr;
    auto* flow = engine::FindObjectOfType<GameFlow_Template>();
    return flow ? flow->Profile.get() : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ banner

Cookies* Cookies::i() {
    // The cached reference is empty before a banner's Awake and after its removal; the scene is
    // searched then. Without a banner the answer is null, and the next call searches again.
    if (Cookies* c = _instance.Get()) return c;
    _instance = engine::FindObjectOfType<Cookies>();
    return _instance.Get();
}

void Cookies::Awake() {
    // The test against this matters because i() may already have found this very banner by its
    // scene search. For a real duplicate the whole root object goes, strip and buttons included.
    if (Cookies* stored = _instance.Get(); stored && stored != this) {
        engine::Destroy(gameObject());
        return;
    }
    _instance = this;
}

void Cookies::OnDestroy() {
    // A duplicate being destroyed must not clear the reference to the first banner, so only the
    // registered one resets it.
    if (_instance.Get() == this) _instance = nullptr;
}

void Cookies::Start() {
    GameObject* banner = CookiesGO.Get();
    if (!banner) return;
    ::Profile* profile = LiveProfile();
    // Without a profile there is no telling whether the notice was seen, and nowhere to record
    // that it was closed.
    if (!profile) {
        Hide();
        return;
    }
    banner->SetActive(!profile->CookiesSeen);
    // The EU check is asked only when the banner would show.
    if (banner->ActiveSelf() && !EuUserCheck::isEuUser()) Hide();
}

bool Cookies::Showing() const {
    GameObject* banner = CookiesGO.Get();
    return banner && banner->ActiveSelf();
}

// Leaves CookiesSeen alone, so Start can hide the strip for players outside the EU without marking
// it as seen.
void Cookies::Hide() {
    if (GameObject* banner = CookiesGO.Get()) banner->SetActive(false);
}

void Cookies::CloseCookies() {
    if (!Showing()) return;
    Hide();
    if (::Profile* profile = LiveProfile()) profile->CookiesSeen = true;
}

void Cookies::OpenCookiesURL() {
    if (Linker_Template* linker = Linker_Template::i())
        linker->OPEN_COOKIES_LINK();
    else
        Trace::LogWarning("Cookies: no links module; the terms page cannot open");
    // Runs whether or not a links module was found, so a showing banner counts as seen in both
    // cases.
    CloseCookies();
}

void Cookies::DumpState(nlohmann::json& out) const {
    out["showing"] = Showing();
    ::Profile* profile = LiveProfile();
    // Null, not false, marks a missing profile, which keeps it apart from a profile that has not
    // seen the banner.
    out["CookiesSeen"] = profile ? nlohmann::json(profile->CookiesSeen) : nlohmann::json(nullptr);
}

// ------------------------------------------------------------------ terms button

void OpenLinkForGDPR::OpenLink() {
    if (Linker_Template* linker = Linker_Template::i()) linker->OPEN_COOKIES_LINK();
}

void OpenLinkForGDPR::Start() {
    // Checked once, at the start: without a terms page the object is hidden before a click handler
    // is added, and nothing here shows it again if a page is set later.
    if (!Linker_Template::Available(Linker_Template::Link::Cookies)) {
        gameObject()->SetActive(false);
        return;
    }
    if (TButton* b = gameObject()->GetComponent<TButton>()) {
        // The button's event holds only a weak reference, so a click after this component is gone
        // does nothing.
        engine::Weak<OpenLinkForGDPR> self(this);
        b->OnClick_zero.Add([self] {
            if (OpenLinkForGDPR* o = self.Get()) o->OpenLink();
        });
    }
}

// ------------------------------------------------------------------ building

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kCream{1, 247 / 255.f, 232 / 255.f, 1};

using widgets::Node;

engine::Image* Img(GameObject* go, const std::string& sprite, bool sliced, bool raycast) {
    return widgets::AddImage(go, sprite, {.color = kWhite, .sliced = sliced, .raycastTarget = raycast});
}

LocalizationText* Text(GameObject* go, const std::string& key, int maxSize, engine::TextAnchor align) {
    return widgets::AddLocalizedLabel(
        go, key, key, {.size = maxSize, .outline = 2, .align = align, .minSize = 20, .outlineColor = {0, 0, 0, 0.5f}},
        kCream);
}

TButton* Button(GameObject* go) { return widgets::AddAnimatedButton(go); }

}  // namespace

GameObject* AddCookiesBanner(GameObject* canvas) {
    GameObject* root = GameObject::Create("Cookies", canvas);
    engine::RectTransform::Of(root)->FillParent();
    // The strip: across the screen above the bottom edge, taking the presses it covers.
    GameObject* strip = Node("CookiesBanner", root, {0, 0}, {1, 0}, {0, 190}, {-40, 300});
    Img(strip, "PanelDark", true, true);
    Img(Node("Icon", strip, {0, 0.5f}, {0, 0.5f}, {100, 10}, {130, 130}), "Icon_Cookie", false, false);
    // Text between the cookie and the close button, above the terms button.
    GameObject* text = Node("Text", strip, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    // The offsets are insets from the strip's edges. With centred pivots the cookie ends at 100 +
    // 65 = 165 from the left and the close button begins at 62 + 48 = 110 from the right, so 185
    // and 120 clear both.
    auto* rt = engine::RectTransform::Of(text);
    rt->SetOffsetMin({185, 100});
    rt->SetOffsetMax({-120, -24});
    Text(text, "<COOKIES_TEXT>", 38, engine::TextAnchor::MiddleLeft);

    GameObject* close = Node("Close", strip, {1, 1}, {1, 1}, {-62, -62}, {96, 96});
    Img(close, "Icon_Close", false, true);
    TButton* closeBtn = Button(close);

    GameObject* terms = Node("Terms", strip, {1, 0}, {1, 0}, {-180, 62}, {300, 90});
    Img(terms, "Button_Blue", true, true);
    TButton* termsBtn = Button(terms);
    GameObject* caption = Node("Text", terms, {0, 0}, {1, 1}, {0, 4}, {-28, -18});
    Text(caption, "<COOKIES_TERMS>", 40, engine::TextAnchor::MiddleCenter)->color = kWhite;
    if (!Linker_Template::Available(Linker_Template::Link::Cookies)) terms->SetActive(false);

    auto* cookies = root->AddComponent<Cookies>();
    // Must be set before Start runs, since Start returns at once on an empty CookiesGO and would
    // leave the strip showing unchecked.
    cookies->CookiesGO = strip;
    engine::Weak<Cookies> weak(cookies);
    closeBtn->OnClick_zero.Add([weak] {
        if (Cookies* c = weak.Get()) c->CloseCookies();
    });
    termsBtn->OnClick_zero.Add([weak] {
        if (Cookies* c = weak.Get()) c->OpenCookiesURL();
    });
    // When another banner already exists this root removes itself, so code that needs the live
    // banner should ask Cookies::i().
    return root;
}
