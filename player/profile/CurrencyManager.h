#pragma once

// The player's named balances (coins, games, tutorial step, roulette spins and
// each booster's stock), kept in the live profile's Currency dictionary.
// Nothing here saves: the operation's owner has the profile saved.
//
//   CurrencyManager& m = *CurrencyManager::i();
//   m.GetCurrency(CurrencyManager::MONEY);                 // -12345 when unknown
//   m.AddCurrency_UpdateUIInstant(CurrencyManager::ROULETTE, 1);
//   if (!m.RemoveCurrency_UpdateUIInstant("Money", 150)) { /* too few coins */ }
//
// On-screen counters and flying coins are presentation: the manager reaches them
// through CurrencyPresentation, which the UI installs (none by default).

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Object.h"
#include "framework/SerializableDictionary.h"

// The currency module's settings: initial balances and named costs.
class CurrencySettings {
  public:
    SerializedCurrencyDictionary InitialCurrencies;
    SerializedCurrencyDictionary Costs;

    // Reads {"InitialCurrencies": {...}, "Costs": {...}}; nullopt (and an error
    // log) when the file is missing or malformed.
    static std::optional<CurrencySettings> LoadFromFile(const std::filesystem::path& file);
    static std::optional<CurrencySettings> FromJson(const nlohmann::ordered_json& j);
    // The shipped settings: resources/Currency/CurrencySettings.json.
    static std::filesystem::path DefaultFile();
};

struct CurrencyVector3 {
    float x = 0, y = 0, z = 0;
};

// What the manager needs of the counters (the newest portrait counter of a key
// and the portrait counter list) and of the coin particles.
class CurrencyPresentation {
  public:
    virtual ~CurrencyPresentation() = default;
    // The newest portrait counter of `key` shows `balance` at once; false when none.
    virtual bool InstantUpdate(const std::string& key, int balance) = 0;
    // Where coins end at the newest portrait counter of `key`; nullopt when none.
    virtual std::optional<CurrencyVector3> CounterAnimationTarget(const std::string& key) = 0;
    // Every portrait counter of `key` counts to `balance` over `seconds`;
    // `onFirstFinished` runs once, when the first of them finishes. False (and
    // the callback never runs) when the key has no portrait counter.
    virtual bool AnimateCounters(const std::string& key, int balance, float seconds,
                                 std::function<void()> onFirstFinished) = 0;
    // Particle service; false from ParticlesAvailable when there is none.
    virtual bool ParticlesAvailable() = 0;
    virtual int AmountOfCoins(int amount) = 0;
    virtual void AnimateCoins(int count, CurrencyVector3 start, CurrencyVector3 end,
                              const std::string& soundAlias,
                              std::function<void()> finalCallback) = 0;
    // forceTime + forceWait + moveTime of the particle service, and forceWait.
    virtual float CoinsArrivalSeconds() { return 0.3f + 0.2f + 0.2f; }
    virtual float CoinsForceWait() { return 0.2f; }
    // A frame-driven wait on the manager's component.
    virtual void StartTimer(float seconds, std::function<void()> action) = 0;
};

class CurrencyManager_Template : public engine::Component {
  public:
    static constexpr int UNKNOWN = -12345;

    virtual ~CurrencyManager_Template();

    // The balances; nullptr before a profile exists.
    virtual SerializedCurrencyDictionary* currentCurrency() = 0;
    // Keeps the settings.
    virtual void Initialize(std::shared_ptr<const CurrencySettings> settings);

    void _AddCurrency(const std::string& key, int amount);
    bool _RemoveCurrency(const std::string& key, int amount);
    void AddCurrency_UpdateUIInstant(const std::string& key, int amount);
    bool RemoveCurrency_UpdateUIInstant(const std::string& key, int amount);
    bool RemoveCurrency_UpdateUIInstant(const std::string& key, const std::string& costAlias);
    void AddCurrency_UpdateUIAnimate(const std::string& key, int amount, bool animateParticles,
                                     std::optional<CurrencyVector3> particlesStart,
                                     std::optional<CurrencyVector3> particlesEnd,
                                     const std::string& particlesSound, bool animateCounters,
                                     float counterAnimationTime,
                                     std::function<void()> counterCallback = nullptr,
                                     std::function<void()> firstCoinCallback = nullptr,
                                     std::function<void()> finalCallback = nullptr);
    bool RemoveCurrency_UpdateUIAnimate(const std::string& key, const std::string& costAlias,
                                        bool animateCounters, float animationTime,
                                        std::function<void()> callback = nullptr);
    bool RemoveCurrency_UpdateUIAnimate(const std::string& key, int amount, bool animateCounters,
                                        float animationTime,
                                        std::function<void()> callback = nullptr);
    int GetCurrency(const std::string& key);
    void SetCurrency(const std::string& key, int amount);
    int GetCurrency_initial(const std::string& key) const;
    // The initial balances themselves (callers copy them); empty without settings.
    const SerializedCurrencyDictionary& GetInitalCurrency_Dictionary() const;
    int GetCost(const std::string& costAlias) const;

    const std::shared_ptr<const CurrencySettings>& Settings() const { return _settings; }

    // Counters and coin particles; none by default.
    static void SetPresentation(std::shared_ptr<CurrencyPresentation> presentation);
    static CurrencyPresentation* Presentation();

  protected:
    std::shared_ptr<const CurrencySettings> _settings;
};

class Profile;

class CurrencyManager : public engine::ComponentT<CurrencyManager, CurrencyManager_Template> {
  public:
    static constexpr const char* MONEY = "Money";
    static constexpr const char* GAMES = "Games";
    static constexpr const char* TUTORIAL = "Tutorial";
    static constexpr const char* ROULETTE = "Roulette";
    static constexpr const char* BOOSTER_CAN = "Lata de Comida";
    static constexpr const char* BOOSTER_VACUUM = "Aspirador";
    static constexpr const char* BOOSTER_KING_DOG = "King Dog";
    static constexpr const char* BOOSTER_FRESBEE = "Frisbee";
    static constexpr const char* BOOSTER_OVNI = "Ovni";
    static constexpr const char* BOOSTER_BLACK_HOLE = "Agujero Negro";
    static constexpr const char* COST_HINT = "Hint";
    static constexpr const char* prefsPathFromResources = "CurrencySettings";

    CurrencyManager();
    ~CurrencyManager() override;
    // Stores this manager as the instance when none is stored (ResolveSingleton).
    void Awake() override;

    // The stored instance, else the first manager among the loaded objects
    // (then stored); nullptr when none exists.
    static CurrencyManager* i();
    static CurrencyManager* instance() { return i(); }

    // The dictionary of the profile the game flow holds (ProfileHolder).
    SerializedCurrencyDictionary* currentCurrency() override;

  private:
    static CurrencyManager* _instance;
};
