#pragma once

// Records of the remote configuration: one model per remote key whose value is
// a JSON object. Every field is public and named exactly as in the remote
// object; a new model holds zero numbers, false flags and empty texts, lists
// and records, and a field missing from (or mistyped in) the JSON keeps that
// state.
//
//   InGame_RCSettings settings;
//   std::string error;
//   if (!ReadRemoteModel(jsonText, settings, &error)) { /* not a JSON object */ }
//   int radius = settings.BOMBA_NORMAL_RADIO;
//   std::string text = WriteRemoteModel(settings);   // fields in declaration order
//
// Each record lists its fields once, in declaration order, in VisitFields; the
// JSON reader and writer are built on that list.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/JsonLimits.h"
#include "framework/time/DateTime.h"

using RCJson = nlohmann::ordered_json;

class RemoteConfigModel {
  public:
    virtual ~RemoteConfigModel() = default;
    virtual std::string key() const = 0;
};

// A string-to-int dictionary stored as the two parallel arrays "_keys" and
// "_values" (pair i is the i-th key with the i-th value). A repeated key keeps
// its last value; pairs past the shorter array are ignored.
struct CurrencyDictionaryData {
    std::vector<std::string> _keys;
    std::vector<int> _values;

    bool TryGetValue(std::string_view name, int& value) const;
    bool ContainsKey(std::string_view name) const;
    int Count() const;

    template <class V>
    void VisitFields(V&& v) {
        v("_keys", _keys);
        v("_values", _values);
    }
};

// Actions per turn (the duel controller's ActionsData).
struct ActionsData {
    std::vector<int> PRIMER_NIVEL;
    std::vector<int> SEGUNDO_NIVEL;
    std::vector<int> TERCER_NIVEL;
    std::vector<int> NORMAL;

    template <class V>
    void VisitFields(V&& v) {
        v("PRIMER_NIVEL", PRIMER_NIVEL);
        v("SEGUNDO_NIVEL", SEGUNDO_NIVEL);
        v("TERCER_NIVEL", TERCER_NIVEL);
        v("NORMAL", NORMAL);
    }
};

// Idle-hint timing (the hint's Data record).
struct HintData {
    float WaitTime = 0;
    std::vector<float> WaitTimeTutorial;
    int AnimationTimes = 0;
    bool RepeatAnimation = false;
    float WaitBetweenAnimation = 0;

    template <class V>
    void VisitFields(V&& v) {
        v("WaitTime", WaitTime);
        v("WaitTimeTutorial", WaitTimeTutorial);
        v("AnimationTimes", AnimationTimes);
        v("RepeatAnimation", RepeatAnimation);
        v("WaitBetweenAnimation", WaitBetweenAnimation);
    }
};

struct CoachDialogData {
    float WaitTime = 0;
    template <class V>
    void VisitFields(V&& v) {
        v("WaitTime", WaitTime);
    }
};

struct HighlightMoveData {
    float WaitTime = 0;
    template <class V>
    void VisitFields(V&& v) {
        v("WaitTime", WaitTime);
    }
};

// Point thresholds of the praise messages.
struct ComboMessagesData {
    int Boom = 0;
    int Excelent = 0;
    int Fresh = 0;
    int OMG = 0;
    int Super = 0;
    int Wow = 0;
    int Yeah = 0;

    template <class V>
    void VisitFields(V&& v) {
        v("Boom", Boom);
        v("Excelent", Excelent);
        v("Fresh", Fresh);
        v("OMG", OMG);
        v("Super", Super);
        v("Wow", Wow);
        v("Yeah", Yeah);
    }
};

// Reward records are kept as their JSON objects, unchanged; the reward layer
// reads them into its RewardData record.
using RewardRecordList = std::vector<RCJson>;

// A challenge's tint: four floats r, g, b, a (white when unset).
struct ChallengeColor {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const ChallengeColor&) const = default;
};

// One time-limited challenge: its id (a theme key), its start and end (texts of the form
// "dd/MM/yyyy HH:mm:ss", no time zone: compared with the online clock's GMT time) and its
// track of reward objects in rising "UnlockPoints" order. The images and the tint are filled
// at run time from the challenges' settings and are not part of the JSON form.
//
//   if (auto end = challenge.EndDate(); end && now.GMT >= *end) { /* over */ }
//   int reached = challenge.GetNumRewards(points);
//   auto [previous, next] = challenge.GetNearestRewards(points);
struct ChallengeData {
    static constexpr const char* DATE_PARSED = "dd/MM/yyyy HH:mm:ss";

    std::string id;
    std::string initDate;
    std::string endDate;
    RewardRecordList rewards;

    // Filled at run time (sprite names of the sprite library and the tint).
    std::string challengeSprite;
    std::string boneSprite;
    std::string trophySprite;
    ChallengeColor lightbackColor;

    const std::string& ID() const { return id; }
    const std::string& InitialDateRaw() const { return initDate; }
    const std::string& EndDateRaw() const { return endDate; }
    // The dates parsed at every read; nothing when a text does not parse.
    std::optional<DateTime> InitDate() const;
    std::optional<DateTime> EndDate() const;
    // Whether `gmt` lies in [start, end); false when a date does not parse.
    bool RunsAt(const DateTime& gmt) const;

    // The "UnlockPoints" of each step, in track order (0 for a step without a number).
    std::vector<int> StepPoints() const;
    // Steps reached: counting from the first while points >= its UnlockPoints.
    int GetNumRewards(int points) const;
    // (previous, next) thresholds around the points; both the last step's at or past it;
    // (0, 0) for an empty track.
    std::pair<int, int> GetNearestRewards(int points) const;

    const std::string& ChallengeImage() const { return challengeSprite; }
    const std::string& BoneImage() const { return boneSprite; }
    const std::string& TrophyImage() const { return trophySprite; }
    const ChallengeColor& LightbackColor() const { return lightbackColor; }
    void SetChallengeImage(std::string sprite) { challengeSprite = std::move(sprite); }
    void SetBoneImage(std::string sprite) { boneSprite = std::move(sprite); }
    void SetTrophyImage(std::string sprite) { trophySprite = std::move(sprite); }
    void SetLightbackColor(ChallengeColor color) { lightbackColor = color; }

    template <class V>
    void VisitFields(V&& v) {
        v("id", id);
        v("initDate", initDate);
        v("endDate", endDate);
        v("rewards", rewards);
    }
};

// Checks one challenge record as it comes from the remote list: an id, both dates in the
// DATE_PARSED form with the start before the end, and a track of reward objects, each with a
// non-empty "Currency_Key" and a whole "UnlockPoints" of at least 0, in rising order. Answers
// an empty text for a sound record, else what is wrong with it.
std::string ChallengeRecordProblem(const ChallengeData& challenge);

struct RouletteLootId {
    int X = 0;
    int Y = 0;
    template <class V>
    void VisitFields(V&& v) {
        v("X", X);
        v("Y", Y);
    }
};

struct Roulette_Loot {
    RouletteLootId id;
    int tier = 0;
    std::string reward_string;
    int chances = 0;
    template <class V>
    void VisitFields(V&& v) {
        v("id", id);
        v("tier", tier);
        v("reward_string", reward_string);
        v("chances", chances);
    }
};

struct Roulette_Loot_Table {
    int id = 0;
    std::vector<Roulette_Loot> loots;
    template <class V>
    void VisitFields(V&& v) {
        v("id", id);
        v("loots", loots);
    }
};

struct RouletteProgresionID {
    std::string language;
    int id = 0;
    template <class V>
    void VisitFields(V&& v) {
        v("language", language);
        v("id", id);
    }
};

struct Roulette_Progression {
    RouletteProgresionID id;
    int min_level = 0;
    int roulette_id = 0;
    template <class V>
    void VisitFields(V&& v) {
        v("id", id);
        v("min_level", min_level);
        v("roulette_id", roulette_id);
    }
};

struct Roulette_Progression_Set {
    std::string language;
    std::vector<Roulette_Progression> progression;
    template <class V>
    void VisitFields(V&& v) {
        v("language", language);
        v("progression", progression);
    }
};

struct Roulette_Tier {
    int tier = 0;
    int chances = 0;
    template <class V>
    void VisitFields(V&& v) {
        v("tier", tier);
        v("chances", chances);
    }
};

struct Roulette_Data {
    std::vector<Roulette_Loot_Table> tables;
    std::vector<Roulette_Progression_Set> progression_sets;
    std::vector<Roulette_Tier> tiers;
    int chance_base = 0;
    template <class V>
    void VisitFields(V&& v) {
        v("tables", tables);
        v("progression_sets", progression_sets);
        v("tiers", tiers);
        v("chance_base", chance_base);
    }
};

struct SpecialOfferData {
    std::string ID;
    std::string titleKey;
    RewardRecordList rewards;
    int level = 0;
    template <class V>
    void VisitFields(V&& v) {
        v("ID", ID);
        v("titleKey", titleKey);
        v("rewards", rewards);
        v("level", level);
    }
};

enum class MarketTypeEnum : int { NoMarket = -1, Coins = 0, Bees = 1, Bundle = 2 };

struct UnProductedIAP {
    std::string id;
    int type = 0;  // the purchase layer's product type, as its integer
    MarketTypeEnum market_type = MarketTypeEnum::Coins;
    std::string rewards_string;
    std::string original_iap;
    std::string sprite;
    std::string fakePrice;
    template <class V>
    void VisitFields(V&& v) {
        v("id", id);
        v("type", type);
        v("market_type", market_type);
        v("rewards_string", rewards_string);
        v("original_iap", original_iap);
        v("sprite", sprite);
        v("fakePrice", fakePrice);
    }
};

struct MarketData {
    std::vector<UnProductedIAP> IAPs;
    std::string discount_identifier;
    std::string premium_IAP;
    std::string noads_IAP;
    std::string specialOffer_IAP;
    std::vector<std::string> excluded_noads;
    template <class V>
    void VisitFields(V&& v) {
        v("IAPs", IAPs);
        v("discount_identifier", discount_identifier);
        v("premium_IAP", premium_IAP);
        v("noads_IAP", noads_IAP);
        v("specialOffer_IAP", specialOffer_IAP);
        v("excluded_noads", excluded_noads);
    }
};

class GamePlay_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "GAME_PLAY";
    std::string key() const override { return RC_KEY; }

    int BOOSTER_LOCKED_TIME = 0;
    int BOOSTER_LOSE_LEVEL = 0;
    int SUGAR_MODE_LOCKED_TIME = 0;
    int SUGAR_MODE_GAMES_TO_ACTIVE = 0;
    int SUGAR_MODE_GAMES_AMOUNT = 0;
    float BOT_WAIT_TIME = 0;
    float COACH_WAIT_TIME = 0;
    float SEARCH_WAIT_TIME = 0;
    bool USE_FLAGS = false;
    int FB_COINS = 0;
    std::vector<int> RATE_LEVELS;
    std::vector<int> FB_LOGIN_LEVELS;

    template <class V>
    void VisitFields(V&& v) {
        v("BOOSTER_LOCKED_TIME", BOOSTER_LOCKED_TIME);
        v("BOOSTER_LOSE_LEVEL", BOOSTER_LOSE_LEVEL);
        v("SUGAR_MODE_LOCKED_TIME", SUGAR_MODE_LOCKED_TIME);
        v("SUGAR_MODE_GAMES_TO_ACTIVE", SUGAR_MODE_GAMES_TO_ACTIVE);
        v("SUGAR_MODE_GAMES_AMOUNT", SUGAR_MODE_GAMES_AMOUNT);
        v("BOT_WAIT_TIME", BOT_WAIT_TIME);
        v("COACH_WAIT_TIME", COACH_WAIT_TIME);
        v("SEARCH_WAIT_TIME", SEARCH_WAIT_TIME);
        v("USE_FLAGS", USE_FLAGS);
        v("FB_COINS", FB_COINS);
        v("RATE_LEVELS", RATE_LEVELS);
        v("FB_LOGIN_LEVELS", FB_LOGIN_LEVELS);
    }
};

class Experience_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "EXPERIENCE";
    std::string key() const override { return RC_KEY; }

    std::vector<int> EXP_TO_NEXT_LEVEL;
    std::vector<int> EXP_WIN;
    std::vector<int> EXP_LOSE;
    int COINS_NORMAL_BOOSTER = 0;
    int COINS_PREMIUM_BOOSTER = 0;

    template <class V>
    void VisitFields(V&& v) {
        v("EXP_TO_NEXT_LEVEL", EXP_TO_NEXT_LEVEL);
        v("EXP_WIN", EXP_WIN);
        v("EXP_LOSE", EXP_LOSE);
        v("COINS_NORMAL_BOOSTER", COINS_NORMAL_BOOSTER);
        v("COINS_PREMIUM_BOOSTER", COINS_PREMIUM_BOOSTER);
    }
};

class Challenges_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "CHALLENGES";
    std::string key() const override { return RC_KEY; }

    std::vector<ChallengeData> CHALLENGES;
    int UNLOCK_LEVEL = 0;

    template <class V>
    void VisitFields(V&& v) {
        v("CHALLENGES", CHALLENGES);
        v("UNLOCK_LEVEL", UNLOCK_LEVEL);
    }
};

class Roulette_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "ROULETTE";
    std::string key() const override { return RC_KEY; }

    Roulette_Data LOOT_TABLE;

    template <class V>
    void VisitFields(V&& v) {
        v("LOOT_TABLE", LOOT_TABLE);
    }
};

class InternalAds_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "INTERNAL_ADS";
    std::string key() const override { return RC_KEY; }

    CurrencyDictionaryData BOOSTERS_PRICE;
    int BOOSTERS_AMOUNT = 0;
    int BOOSTER_INTERNAL_AD_TIME = 0;
    int BOOSTER_INTERNAL_AD_LEVEL = 0;
    int SPECIAL_OFFER_INIT_TIME = 0;
    int SPECIAL_OFFER_DURATION = 0;
    std::vector<SpecialOfferData> SPECIAL_OFFERS_DATA;

    template <class V>
    void VisitFields(V&& v) {
        v("BOOSTERS_PRICE", BOOSTERS_PRICE);
        v("BOOSTERS_AMOUNT", BOOSTERS_AMOUNT);
        v("BOOSTER_INTERNAL_AD_TIME", BOOSTER_INTERNAL_AD_TIME);
        v("BOOSTER_INTERNAL_AD_LEVEL", BOOSTER_INTERNAL_AD_LEVEL);
        v("SPECIAL_OFFER_INIT_TIME", SPECIAL_OFFER_INIT_TIME);
        v("SPECIAL_OFFER_DURATION", SPECIAL_OFFER_DURATION);
        v("SPECIAL_OFFERS_DATA", SPECIAL_OFFERS_DATA);
    }
};

class IAPS_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "IAPS";
    std::string key() const override { return RC_KEY; }

    MarketData MARKET_DATA;

    template <class V>
    void VisitFields(V&& v) {
        v("MARKET_DATA", MARKET_DATA);
    }
};

class InGame_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "INGAME_DATA";
    std::string key() const override { return RC_KEY; }

    int TURN_MAX_TIME = 0;
    int CHANGE_TURN_INFO_TIME = 0;
    int SHUFFLE_NUMBER = 0;
    int TENNIS_BALL_NUMBER = 0;
    int BOMBA_NORMAL_RADIO = 0;
    int BOMBA_DOBLE_RADIO = 0;
    std::vector<int> TUTORIAL_POINTS_MULTIPLIER;
    ActionsData CANTIDAD_MOVIMIENTOS;
    HintData HINT;
    CoachDialogData COACHDIALOG;
    HighlightMoveData HIGHLIGHT;
    ComboMessagesData COMBO_MESSAGES;

    template <class V>
    void VisitFields(V&& v) {
        v("TURN_MAX_TIME", TURN_MAX_TIME);
        v("CHANGE_TURN_INFO_TIME", CHANGE_TURN_INFO_TIME);
        v("SHUFFLE_NUMBER", SHUFFLE_NUMBER);
        v("TENNIS_BALL_NUMBER", TENNIS_BALL_NUMBER);
        v("BOMBA_NORMAL_RADIO", BOMBA_NORMAL_RADIO);
        v("BOMBA_DOBLE_RADIO", BOMBA_DOBLE_RADIO);
        v("TUTORIAL_POINTS_MULTIPLIER", TUTORIAL_POINTS_MULTIPLIER);
        v("CANTIDAD_MOVIMIENTOS", CANTIDAD_MOVIMIENTOS);
        v("HINT", HINT);
        v("COACHDIALOG", COACHDIALOG);
        v("HIGHLIGHT", HIGHLIGHT);
        v("COMBO_MESSAGES", COMBO_MESSAGES);
    }
};

class Booster_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "BOOSTER_DATA";
    std::string key() const override { return RC_KEY; }

    int POINTS_AGUJERO_NEGRO = 0;
    int POINTS_ASPIRADOR = 0;
    int POINTS_FRISBEE = 0;
    int POINTS_KING_DOG = 0;
    int POINTS_LATA_DE_COMIDA = 0;
    int POINTS_OVNI = 0;
    int KING_DOG_RADIUS = 0;
    int LATA_DE_COMIDA_RADIUS = 0;
    int OVNI_RADIUS = 0;
    int BOT_RANK_AGUJERO_NEGRO = 0;
    int BOT_RANK_ASPIRADOR = 0;
    int BOT_RANK_FRISBEE = 0;
    int BOT_RANK_KING_DOG = 0;
    int BOT_RANK_LATA_DE_COMIDA = 0;
    int BOT_RANK_OVNI = 0;

    template <class V>
    void VisitFields(V&& v) {
        v("POINTS_AGUJERO_NEGRO", POINTS_AGUJERO_NEGRO);
        v("POINTS_ASPIRADOR", POINTS_ASPIRADOR);
        v("POINTS_FRISBEE", POINTS_FRISBEE);
        v("POINTS_KING_DOG", POINTS_KING_DOG);
        v("POINTS_LATA_DE_COMIDA", POINTS_LATA_DE_COMIDA);
        v("POINTS_OVNI", POINTS_OVNI);
        v("KING_DOG_RADIUS", KING_DOG_RADIUS);
        v("LATA_DE_COMIDA_RADIUS", LATA_DE_COMIDA_RADIUS);
        v("OVNI_RADIUS", OVNI_RADIUS);
        v("BOT_RANK_AGUJERO_NEGRO", BOT_RANK_AGUJERO_NEGRO);
        v("BOT_RANK_ASPIRADOR", BOT_RANK_ASPIRADOR);
        v("BOT_RANK_FRISBEE", BOT_RANK_FRISBEE);
        v("BOT_RANK_KING_DOG", BOT_RANK_KING_DOG);
        v("BOT_RANK_LATA_DE_COMIDA", BOT_RANK_LATA_DE_COMIDA);
        v("BOT_RANK_OVNI", BOT_RANK_OVNI);
    }
};

class Bot_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "BOT_DATA";
    std::string key() const override { return RC_KEY; }

    std::string PRIORITY_CONFIG;
    std::vector<int> MAX_FAIL;
    std::vector<int> DELAY_SECONDS;
    std::vector<int> LEVEL_RANGE;
    int DELAY_SECONDS_TUTORIAL = 0;

    template <class V>
    void VisitFields(V&& v) {
        v("PRIORITY_CONFIG", PRIORITY_CONFIG);
        v("MAX_FAIL", MAX_FAIL);
        v("DELAY_SECONDS", DELAY_SECONDS);
        v("LEVEL_RANGE", LEVEL_RANGE);
        v("DELAY_SECONDS_TUTORIAL", DELAY_SECONDS_TUTORIAL);
    }
};

class Tutorials_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "TUTORIALS";
    std::string key() const override { return RC_KEY; }

    std::string SINGLE_LEVEL_1;
    std::string SINGLE_LEVEL_2;
    std::string SINGLE_LEVEL_3;
    int BOOSTERS_MENU_TUTORIAL_LEVEL = 0;
    int BOOSTERS_GAMEPLAY_TUTORIAL_LEVEL = 0;

    template <class V>
    void VisitFields(V&& v) {
        v("SINGLE_LEVEL_1", SINGLE_LEVEL_1);
        v("SINGLE_LEVEL_2", SINGLE_LEVEL_2);
        v("SINGLE_LEVEL_3", SINGLE_LEVEL_3);
        v("BOOSTERS_MENU_TUTORIAL_LEVEL", BOOSTERS_MENU_TUTORIAL_LEVEL);
        v("BOOSTERS_GAMEPLAY_TUTORIAL_LEVEL", BOOSTERS_GAMEPLAY_TUTORIAL_LEVEL);
    }
};

class SinglePlayer_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "SINGLE_PLAYER";
    std::string key() const override { return RC_KEY; }

    bool FROM_GAME_TO_BOOSTER_SELECT = false;
    std::string LEVELS;

    template <class V>
    void VisitFields(V&& v) {
        v("FROM_GAME_TO_BOOSTER_SELECT", FROM_GAME_TO_BOOSTER_SELECT);
        v("LEVELS", LEVELS);
    }
};

class ADS_RCSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "ADS";
    std::string key() const override { return RC_KEY; }

    int SECONDS_WITHOUT_AD = 0;
    int THRLVL_INITIAL_INTERSTITIAL = 0;
    int THRLVL_STATIC_INTERSTITIAL = 0;
    int THRLVL_VIDEO_INTERSTITIAL = 0;
    bool INTERSTITIAL_BEFORE_GAME = false;
    bool INTERSTITIAL_AFTER_GAME = false;
    bool INTERSTITIAL_AFTER_SHOP = false;

    template <class V>
    void VisitFields(V&& v) {
        v("SECONDS_WITHOUT_AD", SECONDS_WITHOUT_AD);
        v("THRLVL_INITIAL_INTERSTITIAL", THRLVL_INITIAL_INTERSTITIAL);
        v("THRLVL_STATIC_INTERSTITIAL", THRLVL_STATIC_INTERSTITIAL);
        v("THRLVL_VIDEO_INTERSTITIAL", THRLVL_VIDEO_INTERSTITIAL);
        v("INTERSTITIAL_BEFORE_GAME", INTERSTITIAL_BEFORE_GAME);
        v("INTERSTITIAL_AFTER_GAME", INTERSTITIAL_AFTER_GAME);
        v("INTERSTITIAL_AFTER_SHOP", INTERSTITIAL_AFTER_SHOP);
    }
};

// Has a key but no reader: the remote-config manager never builds it.
class MultiplayerSettings : public RemoteConfigModel {
  public:
    static constexpr const char* RC_KEY = "MULTIPLAYER_DATA";
    std::string key() const override { return RC_KEY; }

    bool active = false;
    int matchsLimit = 0;
    int levelsToUnlock = 0;

    template <class V>
    void VisitFields(V&& v) {
        v("active", active);
        v("matchsLimit", matchsLimit);
        v("levelsToUnlock", levelsToUnlock);
    }
};

// ---- JSON reading and writing -------------------------------------------------

namespace rcjson {

// Field readers: a value of the wrong JSON type (or an integer out of the
// 32-bit range) leaves the field as it was.
void Read(const RCJson& j, int& out);
void Read(const RCJson& j, float& out);
void Read(const RCJson& j, bool& out);
void Read(const RCJson& j, std::string& out);
void Read(const RCJson& j, RCJson& out);
void Read(const RCJson& j, MarketTypeEnum& out);

RCJson Write(int v);
RCJson Write(float v);
RCJson Write(bool v);
RCJson Write(const std::string& v);
RCJson Write(const RCJson& v);
RCJson Write(MarketTypeEnum v);

template <class T>
concept Record = requires(T& t) {
    t.VisitFields([](const char*, auto&) {});
};

template <Record T>
void Read(const RCJson& j, T& out);
template <Record T>
RCJson Write(const T& v);

template <class T>
void Read(const RCJson& j, std::vector<T>& out) {
    if (!j.is_array()) return;
    std::vector<T> items;
    items.reserve(j.size());
    for (const auto& element : j) {
        T item{};
        Read(element, item);
        items.push_back(std::move(item));
    }
    out = std::move(items);
}

template <class T>
RCJson Write(const std::vector<T>& v) {
    RCJson array = RCJson::array();
    for (const auto& item : v) array.push_back(Write(item));
    return array;
}

template <Record T>
void Read(const RCJson& j, T& out) {
    if (!j.is_object()) return;
    out.VisitFields([&j](const char* name, auto& field) {
        auto it = j.find(name);
        if (it != j.end()) Read(*it, field);
    });
}

template <Record T>
RCJson Write(const T& v) {
    RCJson object = RCJson::object();
    // VisitFields is non-const so that one list serves reading and writing.
    const_cast<T&>(v).VisitFields(
        [&object](const char* name, const auto& field) { object[name] = Write(field); });
    return object;
}

}  // namespace rcjson

// Reads a model from its key's JSON text. Fails (with a message, model left
// unchanged) only when the text is not a JSON object (or is nested deeper than
// engine::kMaxJsonDepth).
template <rcjson::Record T>
bool ReadRemoteModel(std::string_view text, T& model, std::string* error = nullptr) {
    RCJson j = engine::ParseJsonWithin<RCJson>(std::string(text));
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = j.is_discarded() ? "invalid JSON" : "not a JSON object";
        return false;
    }
    T read = model;
    rcjson::Read(j, read);
    model = std::move(read);
    return true;
}

template <rcjson::Record T>
std::string WriteRemoteModel(const T& model) {
    return rcjson::Write(model).dump();
}
