/*
 * Opens the game's outside links from settings that arrive at module start. A share link runs as a
 * coroutine that opens the app address, waits, and opens the web address unless the game was
 * paused in the meantime. Sharing keeps a second attempt out while one runs, and IsAppLeft carries
 * the pause from the engine's callback to the waiting coroutine. The terms page skips all this and
 * opens directly.
 */
#include "framework/links/Linker.h"

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"

// Starts from the defaults and overwrites only what is present with the right type, so a missing
// or mistyped key keeps its default and a non-object gives the defaults as a whole.
LinkerSettings LinkerSettings::FromJson(const nlohmann::json& j) {
    LinkerSettings s;
    if (!j.is_object()) return s;
    auto text = [&j](const char* key, std::string& out) {
        if (j.contains(key) && j[key].is_string()) out = j[key].get<std::string>();
    };
    text("FBInAppPreURL", s.FBInAppPreURL);
    text("FBInAppPostURL", s.FBInAppPostURL);
    text("FBBrowserURL", s.FBBrowserURL);
    text("TWInAppURL", s.TWInAppURL);
    text("TWUsername", s.TWUsername);
    text("TwitterBrosserURL", s.TwitterBrosserURL);
    text("AndroidInAppPreURL", s.AndroidInAppPreURL);
    text("AndroidInAppBundleId", s.AndroidInAppBundleId);
    text("AndroidBrowserURL", s.AndroidBrowserURL);
    text("IOSInAppPreURL", s.IOSInAppPreURL);
    text("IOSInAppId", s.IOSInAppId);
    text("IOSBrowserURL", s.IOSBrowserURL);
    text("CookiesAndroid", s.CookiesAndroid);
    text("CookiesIOS", s.CookiesIOS);
    if (j.contains("WaitForSecond") && j["WaitForSecond"].is_number()) {
        const double w = j["WaitForSecond"].get<double>();
        // A wait outside 0 to 60 is ignored: 90 or -1 leaves the default of 1 second.
        if (w >= 0 && w <= 60) s.WaitForSecond = static_cast<float>(w);
    }
    return s;
}

// Answers from the weak reference and searches the scene only when that is empty, for example
// before Awake has run. The result can be null.
Linker_Template* Linker_Template::i() {
    if (Linker_Template* l = _instance.Get()) return l;
    _instance = engine::FindObjectOfType<Linker_Template>();
    return _instance.Get();
}

void Linker_Template::Awake() {
    // The first component keeps the place; a second one does not replace it. OnDestroy likewise
    // clears the reference only for its holder.
    if (!_instance.Get()) _instance = this;
}

void Linker_Template::OnDestroy() {
    if (_instance.Get() == this) _instance = nullptr;
}

void Linker_Template::OnApplicationPause(bool paused) {
    // Coming back does not clear the flag: the player may return before the wait ends, and Attempt
    // must still see that the app was left.
    if (paused) IsAppLeft = true;
}

// Tests the same field that the matching OPEN method checks before it acts, so a visible button
// and a working link agree. Without a linker in the scene the answer is false.
bool Linker_Template::Available(Link link) {
    Linker_Template* l = i();
    if (!l) return false;
    switch (link) {
        case Link::Facebook: return !l->settings.FBBrowserURL.empty();
        case Link::Twitter: return !l->settings.TwitterBrosserURL.empty();
        case Link::Market: return !l->settings.AndroidBrowserURL.empty();
        case Link::Cookies: return !l->settings.CookiesAndroid.empty();
    }
    return false;
}

void Linker_Template::OPEN_FB_LINK() {
    if (settings.FBBrowserURL.empty()) return;
    OpenShare(settings.FBInAppPreURL + settings.FBInAppPostURL, settings.FBBrowserURL, settings.WaitForSecond);
}
void Linker_Template::OPEN_TWITTER_LINK() {
    if (settings.TwitterBrosserURL.empty()) return;
    OpenShare(settings.TWInAppURL + settings.TWUsername, settings.TwitterBrosserURL, settings.WaitForSecond);
}
void Linker_Template::OPEN_MARKET_LINK() {
    if (settings.AndroidBrowserURL.empty()) return;
    OpenShare(settings.AndroidInAppPreURL + settings.AndroidInAppBundleId, settings.AndroidBrowserURL,
              settings.WaitForSecond);
}

std::string Linker_Template::CookiesURL() const {
    const std::string& page = settings.CookiesAndroid;
    // rfind with position 0 is a "starts with" test. A full address is handed on unchanged;
    // anything else is taken as a path under the resources folder.
    if (page.rfind("http://", 0) == 0 || page.rfind("https://", 0) == 0 || page.rfind("file://", 0) == 0) return page;
    std::error_code ec;
    // Resolves ".." and symbolic links even if the last parts of the path do not exist; the
    // error_code form does not throw.
    const auto path = std::filesystem::weakly_canonical(engine::Resources::Root() / page, ec);
    return "file://" + path.string();
}

void Linker_Template::OPEN_COOKIES_LINK() {
    if (settings.CookiesAndroid.empty()) return;
    engine::Application::OpenURL(CookiesURL());
}

void Linker_Template::OpenShare(std::string firstURL, std::string secondURL, float wait) {
    // A request during a running attempt is dropped, not queued.
    if (Sharing) return;
    StartCoroutine([this, firstURL, secondURL, wait]() { return Attempt(firstURL, secondURL, wait); });
}

// The texts are taken by value so that the coroutine owns them through the wait, after the
// caller's strings are gone.
engine::Routine Linker_Template::Attempt(std::string firstURL, std::string secondURL, float wait) {
    Sharing = true;
    // Cleared before the address is opened: a pause from earlier must not count, while one caused
    // by the opening must.
    IsAppLeft = false;
    engine::Application::OpenURL(firstURL);
    Trace::Log("Linker: Trying To Go To: " + firstURL);
    co_await engine::WaitForSeconds(wait);
    Trace::Log("Linker: Waited " + std::to_string(wait) + " seconds");
    if (IsAppLeft) {
        IsAppLeft = false;
        Trace::Log("Linker: User is Out of App, First Link worked!");
    } else {
        Trace::Log("Linker: First Link Failed!, using Second URL: " + secondURL);
        engine::Application::OpenURL(secondURL);
    }
    Sharing = false;
}

void Linker_Template::DumpState(nlohmann::json& out) const {
    out["Sharing"] = Sharing;
    out["IsAppLeft"] = IsAppLeft;
    out["WaitForSecond"] = settings.WaitForSecond;
}

namespace {
class LinkerInitialize : public VelmorInitializerT<LinkerInitialize> {
  public:
    static constexpr const char* Name = "Linker";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_LNK";
    static std::vector<std::string> Dependencies() { return {}; }
    void Initialize(VelmorInitParameters p) override {
        Linker* l = p.gameObject->AddComponent<Linker>();
        auto cb = p.Callback;
        p.ScriptableObjectLoaderHelper("LinkerSettings", [l, cb](SettingsAsset asset) {
            // A missing asset still initialises the linker, with empty addresses, so its links are
            // unavailable but the start goes on. The asset is ordered JSON and FromJson takes the
            // plain kind, hence the trip through text. The ready callback follows only when the
            // settings are in place.
            l->Initialize(asset ? LinkerSettings::FromJson(nlohmann::json::parse(asset->dump())) : LinkerSettings{});
            cb();
        });
    }
};
}  // namespace

void RegisterLinkerModules() { LinkerInitialize::AttachToInitialization(); }
