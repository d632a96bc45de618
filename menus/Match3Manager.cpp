/*
 * Holds the match module's settings and answers lookups for arenas, avatars, flags, loading tips
 * and unlocks. The initializer adds the manager and loads the settings asset; once that is parsed
 * and the addressable content is ready, the manager loads the avatar set and the countries, which
 * replace what it had only if they decode. Other modules reach it through static hooks that Awake
 * sets and OnDestroy clears. Until the data arrives, or if it fails to load, lookups answer with
 * null or empty values, so callers must accept those.
 */
#include "menus/Match3Manager.h"

#include <nlohmann/json.hpp>

#include "engine/JsonLimits.h"
#include "engine/gfx/Random.h"
#include "framework/Trace.h"
#include "framework/content/AddressableAssetsManager.h"
#include "framework/images/ImageBytes.h"
#include "framework/images/ImageDictionary.h"
#include "gameflow/screens/StartScreens.h"
#include "player/user/VelmorUser.h"
#include "platform/content/ContentService.h"

namespace {

constexpr const char* kTrainer = "trainer";  // the coach opponent's avatar name

// A missing key and a value of another type both give an empty string, so a faulty entry does not
// throw.
std::string Text(const nlohmann::ordered_json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a whole number counts: 2.5 or "3" in the JSON gives the fallback, as a missing key does.
int Int(const nlohmann::ordered_json& j, const char* key, int fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

engine::SpritePtr LibrarySprite(const std::string& name) {
    if (name.empty()) return nullptr;
    return engine::SpriteLibrary::Get().Load(name);
}

// Null if the bytes are not a readable image. The sprite covers the whole texture with its pivot
// in the centre, and carries the name because GetAvatar searches by it.
engine::SpritePtr DecodedSprite(const std::string& bytes, const std::string& name) {
    engine::SurfacePtr s = DecodeImageBytes(bytes);
    if (!s) return nullptr;
    auto tex = std::make_shared<engine::Texture>(std::move(s), name);
    auto sprite = engine::Sprite::Create(tex, {0, 0, tex->width(), tex->height()}, {0.5f, 0.5f}, 100);
    sprite->name = name;
    return sprite;
}

}  // namespace

engine::SpritePtr RenamedSprite(const std::string& librarySprite, const std::string& name) {
    engine::SpritePtr s = LibrarySprite(librarySprite);
    if (!s) return nullptr;
    // Copies before renaming, so the library's sprite keeps its own name and several avatars can
    // share one picture under different names.
    auto copy = std::make_shared<engine::Sprite>(*s);
    copy->name = name;
    return copy;
}

// ------------------------------------------------------------------ countries

std::optional<CountriesSO> CountriesSO::FromJson(const std::string& text) {
    std::optional<nlohmann::json> parsed = engine::ParseJsonWithin(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto list = parsed->find("countries");
    // Without a "countries" array the whole text is refused, and the caller keeps the countries it
    // had. Single faulty entries do not refuse the rest: one that is no object is skipped, and a
    // missing field stays at its default.
    if (list == parsed->end() || !list->is_array()) return std::nullopt;
    CountriesSO out;
    for (const auto& c : *list) {
        if (!c.is_object()) continue;
        Country country;
        if (c.contains("name") && c["name"].is_string()) country.name = c["name"].get<std::string>();
        if (c.contains("country_code") && c["country_code"].is_string())
            country.country_code = c["country_code"].get<std::string>();
        // Read after country_code, which goes into the sprite's name. The flag string holds the
        // image's bytes; if they don't decode, the country stays in the list with a null sprite.
        if (c.contains("flag") && c["flag"].is_string())
            country.sprite = DecodedSprite(c["flag"].get<std::string>(), "Flag_" + country.country_code);
        out.countries.push_back(std::move(country));
    }
    return out;
}

// ------------------------------------------------------------------ settings

Match3Settings Match3Settings::FromJson(const nlohmann::ordered_json& j) {
    // A list missing from the JSON stays unset, while an empty one is set and empty. The getters
    // for arenas and avatars log an error only for the unset one.
    Match3Settings s;
    if (!j.is_object()) return s;
    if (auto it = j.find("arenaBackgrounds"); it != j.end() && it->is_array()) {
        s.arenaBackgrounds.emplace();
        // A name that the library can't load still adds a null entry, so the arenas after it keep
        // their index.
        for (const auto& e : *it)
            if (e.is_string()) s.arenaBackgrounds->push_back(LibrarySprite(e.get<std::string>()));
    }
    if (auto it = j.find("arenaNames"); it != j.end() && it->is_array()) {
        s.arenaNames.emplace();
        for (const auto& e : *it)
            if (e.is_string()) s.arenaNames->emplace_back(e.get<std::string>(), true);
    }
    if (auto it = j.find("avatarImages"); it != j.end() && it->is_array()) {
        s.avatarImages.emplace();
        for (const auto& e : *it) {
            if (!e.is_object()) continue;
            const std::string name = Text(e, "name");
            // Here an unknown sprite drops the entry instead, since avatars are found by name and
            // not by index.
            if (engine::SpritePtr sp = RenamedSprite(Text(e, "sprite"), name)) s.avatarImages->push_back(sp);
        }
    }
    if (auto it = j.find("tutorialScreens"); it != j.end() && it->is_array()) {
        for (const auto& e : *it) {
            if (!e.is_object()) continue;
            Match3TipData t;
            t.imageName = Text(e, "image");
            t.image = LibrarySprite(t.imageName);
            t.description = LocalizableString(Text(e, "text"), true);
            // Falls back from unlockLevel to rank and then to 1: an entry with only "rank": 4
            // unlocks at 4.
            t.unlockLevel = Int(e, "unlockLevel", Int(e, "rank", 1));
            // Tests the type first, as get<bool> would throw on a value that is not a boolean.
            t.specialLevel = e.contains("specialLevel") && e["specialLevel"].is_boolean() &&
                             e["specialLevel"].get<bool>();
            s.tutorialScreens.push_back(std::move(t));
        }
    }
    if (auto it = j.find("UnlocksList"); it != j.end() && it->is_array()) {
        s.UnlocksList.emplace();
        for (const auto& e : *it) {
            if (!e.is_object()) continue;
            UnlockData u;
            u.name = LocalizableString(Text(e, "name"), true);
            u.imageName = Text(e, "image");
            u.image = LibrarySprite(u.imageName);
            u.description = LocalizableString(Text(e, "description"), true);
            u.unlockLevel = Int(e, "unlockLevel", 0);
            s.UnlocksList->push_back(std::move(u));
        }
    }
    return s;
}

engine::SpritePtr Match3Settings::GetArenaBackground(int index) const {
    if (!arenaBackgrounds) {
        Trace::LogError("El listado de arena backgrounds es nulo");
        return nullptr;
    }
    // An index out of range is brought to the nearest end: with 5 arenas, 7 gives the last one (4)
    // silently, and -1 gives 0 with an error in the log.
    if (index < 0) {
        Trace::LogError("El indice de las arenas no puede ser menor que 0");
        index = 0;
    }
    if (arenaBackgrounds->empty()) return nullptr;
    const int count = static_cast<int>(arenaBackgrounds->size());
    if (index >= count) index = count - 1;
    return (*arenaBackgrounds)[static_cast<std::size_t>(index)];
}

// Follows the same rules as GetArenaBackground, so one index gives a matching pair only while both
// lists have the same length and order. An unset or empty list gives an empty string that is not
// marked for localization.
LocalizableString Match3Settings::GetArenaName(int index) const {
    if (!arenaNames) {
        Trace::LogError("El listado de arena names es nulo");
        return LocalizableString("", false);
    }
    if (index < 0) {
        Trace::LogError("El indice de las arenas no puede ser menor que 0");
        index = 0;
    }
    if (arenaNames->empty()) return LocalizableString("", false);
    const int count = static_cast<int>(arenaNames->size());
    if (index >= count) index = count - 1;
    return (*arenaNames)[static_cast<std::size_t>(index)];
}

engine::SpritePtr Match3Settings::GetAvatar(const std::string& avatarName) const {
    if (!avatarImages) {
        Trace::LogError("El listado de imagenes de avatares es nulo");
        return nullptr;
    }
    auto first = [this]() -> engine::SpritePtr {
        return avatarImages->empty() ? nullptr : avatarImages->front();
    };
    if (avatarName.empty()) {
        Trace::LogError("El nombre del avatar es nulo o vacío");
        return first();
    }
    // The coach's picture comes from the image dictionary, so it need not be in the list and the
    // chooser does not offer it from there.
    if (avatarName == kTrainer) return ImageDictionary::GetImage(kTrainer);
    for (const auto& s : *avatarImages)
        if (s && s->name == avatarName) return s;
    Trace::LogError("El nombre " + avatarName + " no existe en el listado de avatares");
    return first();
}

std::optional<Match3TipData> Match3Settings::GetRandomTutorialScreen(
    int playerLevel, const std::function<int(int)>& draw) const {
    // A caller can pass its own draw to fix the choice. It must return 0 to n - 1, as the result
    // is used as an index.
    auto pick = [&draw](int n) { return draw ? draw(n) : engine::Random::Range(0, n); };
    // A special tip fits only its own level, an ordinary one its level and all above. At level 5
    // an ordinary tip of level 3 is eligible, a special one of level 3 is not. The pointers lead
    // into tutorialScreens and serve only within this call; the result is a copy.
    std::vector<const Match3TipData*> eligible;
    for (const auto& t : tutorialScreens)
        if (t.specialLevel ? t.unlockLevel == playerLevel : playerLevel >= t.unlockLevel)
            eligible.push_back(&t);
    // Five of the ten values (0 to 4) prefer tips of exactly this level. If there are none, the
    // choice falls through to all eligible tips.
    if (pick(10) <= 4) {
        std::vector<const Match3TipData*> exact;
        for (const auto* t : eligible)
            if (t->unlockLevel == playerLevel) exact.push_back(t);
        if (!exact.empty()) return *exact[static_cast<std::size_t>(pick(static_cast<int>(exact.size())))];
    }
    // Must come before the draw, which would otherwise be asked for an index out of 0.
    if (eligible.empty()) return std::nullopt;
    return *eligible[static_cast<std::size_t>(pick(static_cast<int>(eligible.size())))];
}

std::optional<UnlockData> Match3Settings::GetUnlockData(int playerLevel) const {
    if (!UnlocksList) return std::nullopt;
    std::optional<UnlockData> found;
    // Runs through the whole list, so the last of several entries for one level wins.
    for (const auto& u : *UnlocksList)
        if (u.unlockLevel == playerLevel) found = u;
    return found;
}

// ------------------------------------------------------------------ manager

void Match3Manager::Awake() {
    Singleton::Awake();
    // Fills the instance only if none is stored, so a second manager does not displace the first
    // here.
    if (!StoredInstance()) SetInstance(this);
    // The hooks look up the stored instance at each call instead of capturing this one, and answer
    // null when there is none.
    VelmorUser::AvatarImageLookup = [](const std::string& name) -> VelmorUser::SpriteRef {
        Match3Manager* m = Match3Manager::StoredInstance();
        return m ? m->GetAvatarImage(name) : nullptr;
    };
    VelmorUser::FlagLookup = [](const std::string& code) -> VelmorUser::SpriteRef {
        Match3Manager* m = Match3Manager::StoredInstance();
        return m ? m->GetFlag(code) : nullptr;
    };
    LoadingScreenManager::TipSource = [](int rank) -> std::optional<TutorialScreenData> {
        Match3Manager* m = Match3Manager::StoredInstance();
        if (!m) return std::nullopt;
        std::optional<Match3TipData> t = m->GetRandomTutorialScreenData(rank);
        if (!t) return std::nullopt;
        // Hands over the image's name and not the sprite, so the loading screen gets plain values.
        return TutorialScreenData{t->unlockLevel, t->imageName, t->description.value};
    };
}

void Match3Manager::OnDestroy() {
    *alive_ = false;
    // Only the stored instance clears the hooks; otherwise the end of a second manager would cut
    // off the one in use.
    if (StoredInstance() == this) {
        SetInstance(nullptr);
        VelmorUser::AvatarImageLookup = nullptr;
        VelmorUser::FlagLookup = nullptr;
        LoadingScreenManager::TipSource = nullptr;
    }
}

void Match3Manager::Initialize(std::shared_ptr<Match3Settings> asset) {
    settings = std::move(asset);
    // With a null asset nothing is loaded, and the settings lookups go on answering null or empty.
    if (!settings) {
        Trace::LogError("M3D: the settings asset is not a Match3Settings");
        return;
    }
    // The addressable content may be ready before or after the settings; this starts the loads now
    // or leaves them to the event.
    if (AddressableAssetsManager::IsInitialized()) {
        InitializeAddressableData();
        return;
    }
    // The callback tests the weak pointer before it touches this, because the event may come after
    // the manager is gone.
    std::weak_ptr<bool> alive = alive_;
    AddressableAssetsManager::OnInitialized += [this, alive] {
        if (alive.lock()) InitializeAddressableData();
    };
}

void Match3Manager::InitializeAddressableData() {
    if (!AddressableAssetsManager::IsInitialized() || !settings) return;
    std::weak_ptr<bool> alive = alive_;
    content::ContentService::Get().LoadAssetsAsync("avatars").Completed(
        [this, alive](const content::Handle<std::vector<content::Asset>>& h) {
            // The settings are tested again, as they may have been replaced by null while the load
            // was running.
            if (!alive.lock() || !settings) return;
            if (h.Status() != content::AsyncOperationStatus::Succeeded) return;
            std::vector<engine::SpritePtr> loaded;
            for (const content::Asset& a : h.Result())
                if (engine::SpritePtr s = DecodedSprite(a.bytes, a.name)) loaded.push_back(s);
            // If no picture decodes, the avatars from the settings stay; an empty set would leave
            // the chooser without cells.
            if (loaded.empty()) return;
            if (!settings->avatarImages) settings->avatarImages.emplace();
            // In place: holders of GetAvatarImages() see the new set.
            *settings->avatarImages = std::move(loaded);
            ++avatarLoads_;
        });
    // Loaded apart from the avatars, so either can fail without the other. Flags stay null until
    // this one succeeds.
    content::ContentService::Get().LoadAssetAsync("countries").Completed(
        [this, alive](const content::Handle<content::Asset>& h) {
            if (!alive.lock()) return;
            if (h.Status() != content::AsyncOperationStatus::Succeeded) return;
            if (std::optional<CountriesSO> c = CountriesSO::FromJson(h.Result().bytes)) countries = std::move(c);
        });
}

engine::SpritePtr Match3Manager::GetArenaBackground(int index) const {
    return settings ? settings->GetArenaBackground(index) : nullptr;
}

LocalizableString Match3Manager::GetArenaName(int index) const {
    return settings ? settings->GetArenaName(index) : LocalizableString("", false);
}

engine::SpritePtr Match3Manager::GetAvatarImage(const std::string& avatarName) const {
    return settings ? settings->GetAvatar(avatarName) : nullptr;
}

// Points at the list inside the settings and is null without them. Don't keep it beyond another
// Initialize, which replaces the settings.
std::vector<engine::SpritePtr>* Match3Manager::GetAvatarImages() {
    return settings ? settings->GetAvatarList() : nullptr;
}

std::optional<Match3TipData> Match3Manager::GetRandomTutorialScreenData(int playerLevel) const {
    return settings ? settings->GetRandomTutorialScreen(playerLevel) : std::nullopt;
}

std::optional<UnlockData> Match3Manager::GetUnlockData(int playerLevel) const {
    return settings ? settings->GetUnlockData(playerLevel) : std::nullopt;
}

engine::SpritePtr Match3Manager::GetFlag(const std::string& countryCode) const {
    if (!countries || countries->countries.empty() || countryCode.empty()) return nullptr;
    // The code must match exactly, including upper and lower case, and the first match wins. The
    // result can still be null for a country whose flag did not decode.
    for (const auto& c : countries->countries)
        if (c.country_code == countryCode) return c.sprite;
    return nullptr;
}

void Match3Manager::DumpState(nlohmann::json& out) const {
    out["settings"] = settings != nullptr;
    const auto* avatars = settings && settings->avatarImages ? &*settings->avatarImages : nullptr;
    // Writes 0 for a missing list as well as for an empty one; avatarSetsLoaded tells whether a
    // loaded set has replaced the settings' own.
    out["avatars"] = avatars ? avatars->size() : 0;
    out["avatarSetsLoaded"] = avatarLoads_;
    out["arenas"] = settings && settings->arenaBackgrounds ? settings->arenaBackgrounds->size() : 0;
    out["countries"] = countries ? countries->countries.size() : 0;
}

// ------------------------------------------------------------------ module

void Match3Initializer::Initialize(VelmorInitParameters p) {
    Match3Manager* m = p.gameObject->AddComponent<Match3Manager>();
    if (!p.ScriptableObjectLoaderHelper) return;
    auto cb = p.Callback;
    // The load may end after the manager is destroyed; the weak reference then gives null and the
    // asset is dropped.
    engine::Weak<Match3Manager> weak(m);
    p.ScriptableObjectLoaderHelper(Match3Manager::prefsPathFromResources, [weak, cb](SettingsAsset asset) {
        if (Match3Manager* mm = weak.Get())
            mm->Initialize(asset ? std::make_shared<Match3Settings>(Match3Settings::FromJson(*asset)) : nullptr);
        // Runs whether or not the asset was found or the manager still lives, so whoever waits for
        // this module can go on.
        if (cb) cb();
    });
}

void RegisterMatch3Modules() { Match3Initializer::AttachToInitialization(); }
