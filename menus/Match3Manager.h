#pragma once
// The match module's presentation data (module "Match3"): arenas per rank, avatar pictures,
// country flags, loading tips and rank unlocks, every look-up with a fallback.
//
//   Match3Manager* m = Match3Manager::i();
//   engine::SpritePtr bg = m->GetArenaBackground(profile.CurrentRank() - 1);   // clamped
//   engine::SpritePtr dog = m->GetAvatarImage(user.AvatarName());              // first when unknown
//   engine::SpritePtr flag = m->GetFlag("ES");                                 // null until loaded
//
// The settings come from resources/Match3/Match3Settings.json; once the downloadable content
// is ready the avatars labelled "avatars" replace the settings' own and the asset "countries"
// brings the flags.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Texture.h"
#include "framework/Singleton.h"
#include "framework/VelmorInitializer.h"
#include "ui/localization/LocalizableString.h"

// One loading tip.
struct Match3TipData {
    engine::SpritePtr image;
    std::string imageName;
    LocalizableString description;
    int unlockLevel = 1;
    // The tip belongs to exactly that rank instead of that rank and above.
    bool specialLevel = false;
};

// What a rank unlocks.
struct UnlockData {
    LocalizableString name;
    engine::SpritePtr image;
    std::string imageName;
    LocalizableString description;
    int unlockLevel = 0;
};

struct Country {
    std::string name;
    std::string country_code;
    engine::SpritePtr sprite;
};

struct CountriesSO {
    std::vector<Country> countries;
    // {"countries": [{"name", "country_code", "flag": SVG or PNG text}]}; flags that do not
    // decode are left without a sprite.
    static std::optional<CountriesSO> FromJson(const std::string& text);
};

class Match3Settings {
  public:
    static constexpr const char* folder = "Assets/VelmorPlugins/MatchGame/Resources";
    static constexpr const char* fileName = "Match3Settings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    // Absent lists stay absent (the look-ups log them).
    std::optional<std::vector<engine::SpritePtr>> arenaBackgrounds;
    std::optional<std::vector<LocalizableString>> arenaNames;
    std::optional<std::vector<engine::SpritePtr>> avatarImages;
    std::vector<Match3TipData> tutorialScreens;
    std::optional<std::vector<UnlockData>> UnlocksList;

    // "arenaBackgrounds" (sprite names), "arenaNames" (keys), "avatarImages" ({"name", "sprite"}:
    // the avatar's name and the library sprite drawn for it), "tutorialScreens" ({"image", "text",
    // "unlockLevel" or "rank", "specialLevel"}), "UnlocksList" ({"name", "image", "description",
    // "unlockLevel"}).
    static Match3Settings FromJson(const nlohmann::ordered_json& j);

    engine::SpritePtr GetArenaBackground(int index) const;
    LocalizableString GetArenaName(int index) const;
    engine::SpritePtr GetAvatar(const std::string& avatarName) const;
    std::vector<engine::SpritePtr>* GetAvatarList() { return avatarImages ? &*avatarImages : nullptr; }
    // `draw(n)` answers a uniform integer in [0, n); the engine's generator by default.
    std::optional<Match3TipData> GetRandomTutorialScreen(int playerLevel,
                                                         const std::function<int(int)>& draw = {}) const;
    std::optional<UnlockData> GetUnlockData(int playerLevel) const;
};

class Match3Manager : public engine::ComponentT<Match3Manager, Singleton<Match3Manager>> {
  public:
    static constexpr const char* prefsPathFromResources = "Match3Settings";
    std::shared_ptr<Match3Settings> settings;
    std::optional<CountriesSO> countries;

    void Initialize(std::shared_ptr<Match3Settings> asset);
    // Loads the "avatars" set and the "countries" asset (nothing before the content is ready).
    void InitializeAddressableData();

    engine::SpritePtr GetArenaBackground(int index) const;
    LocalizableString GetArenaName(int index) const;
    engine::SpritePtr GetAvatarImage(const std::string& avatarName) const;
    // The current list itself (the downloaded set once it arrived); null without settings.
    std::vector<engine::SpritePtr>* GetAvatarImages();
    std::optional<Match3TipData> GetRandomTutorialScreenData(int playerLevel) const;
    std::optional<UnlockData> GetUnlockData(int playerLevel) const;
    engine::SpritePtr GetFlag(const std::string& countryCode) const;

    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int avatarLoads_ = 0;
};

class Match3Initializer : public VelmorInitializerT<Match3Initializer> {
  public:
    static constexpr const char* Name = "Match3";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_M3D";
    static std::vector<std::string> Dependencies() { return {"Remote Config", "AddressableAssets"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

// A library sprite under another name (an avatar's name is its sprite's name).
engine::SpritePtr RenamedSprite(const std::string& librarySprite, const std::string& name);

void RegisterMatch3Modules();
