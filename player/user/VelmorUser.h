#pragma once

// The record of one player: the local player's own (kept in the profile as
// Profile::User), directory records, the players of a match record and
// computer opponents. A plain record: whoever holds one owns it.
//
//   VelmorUser me(VelmorUser::GenerateUserID(), VelmorUser::GetGuestUsername(7));
//   me.SetBoosterID("Ovni");
//   nlohmann::ordered_json j = me;              // full record, stored key order
//   VelmorUser back = j.get<VelmorUser>();
//
// C++ copies are deep. VelmorUser::Copy gives the game's copy, which shares the
// three lists with its source and leaves facebookID and countryCode empty.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class VelmorUser_Template {
  public:
    std::string uid;
    std::string username;
    std::string photoURL;

    VelmorUser_Template() = default;
    VelmorUser_Template(std::string id, std::string name)
        : uid(std::move(id)), username(std::move(name)) {}
    VelmorUser_Template(std::string id, std::string name, std::string photo)
        : uid(std::move(id)), username(std::move(name)), photoURL(std::move(photo)) {}

    // "" when the record has no id.
    const std::string& UserId() const { return uid; }
    const std::string& Username() const { return username; }
    const std::string& PhotoURL() const { return photoURL; }
    void SetUsername(std::string name) { username = std::move(name); }
    void SetPhotoURL(std::string url) { photoURL = std::move(url); }
    bool IsAnonymous() const { return uid.empty(); }

    // A new user id: 15 lower-case hexadecimal digits, drawn from the system's
    // cryptographic generator (clock-based ids collide and can be guessed).
    static std::string GenerateUserID();
    // "Guest " followed by the count written with at least 4 digits.
    static std::string GetGuestUsername(std::int64_t count);
};

class VelmorUser : public VelmorUser_Template {
  public:
    // Opaque image handle of the presentation layer (never stored).
    using SpriteRef = std::shared_ptr<void>;
    using StringList = std::vector<std::string>;

    static constexpr const char* DEFAULT_AVATAR = "Dog001";
    static constexpr const char* DEFAULT_BOOSTER = "Lata de Comida";

    int exp = 0;
    int level = 1;
    SpriteRef photo;
    std::int64_t lastConnection = 0;
    std::string facebookID;
    std::string boosterID = DEFAULT_BOOSTER;
    std::string avatarName = DEFAULT_AVATAR;
    std::shared_ptr<StringList> unlockedAvatars;
    std::shared_ptr<StringList> unlockedBoosters;
    std::shared_ptr<StringList> unlockedChallengeTrophies;
    std::string countryCode;
    SpriteRef flag;

    // Defaults, with no id (used before JSON reading).
    VelmorUser();
    VelmorUser(std::string id, std::string name);
    VelmorUser(std::string id, std::string name, std::string country);
    VelmorUser(std::string id, std::string name, std::string country, std::string photo);
    // The e-mail address is not kept.
    VelmorUser(std::string id, std::string name, const std::string& email, int experience, int rank,
               std::int64_t lastConnectionBinary);

    VelmorUser(const VelmorUser& o);
    VelmorUser& operator=(const VelmorUser& o);
    VelmorUser(VelmorUser&&) = default;
    VelmorUser& operator=(VelmorUser&&) = default;

    // The game's copy: identity, progress and last connection copied; the three
    // lists shared with `o` (a missing one replaced by its default); booster and
    // avatar copied or defaulted when empty; facebookID and countryCode empty.
    static VelmorUser Copy(const VelmorUser& o);

    int Exp() const { return exp; }
    int Level() const { return level; }
    const SpriteRef& Photo() const { return photo; }
    const std::string& FacebookID() const { return facebookID; }
    const std::string& BoosterID() const { return boosterID; }
    const std::string& CountryCode() const { return countryCode; }
    // Empty avatar reads as the default, which is then stored.
    const std::string& AvatarName();
    StringList& UnlockedAvatars();
    StringList& UnlockedBoosters();
    // Created empty and kept when the record has none, so ids added stay.
    StringList& UnlockedChallengeTrophies();
    std::int64_t LastConnectionRaw() const { return lastConnection; }

    void SetExp(int value) { exp = value; }
    void SetLevel(int value) { level = value; }
    void SetBoosterID(std::string id) { boosterID = std::move(id); }
    void SetAvatar(std::string name) { avatarName = std::move(name); }
    void SetPhoto(SpriteRef sprite) { photo = std::move(sprite); }
    void SetFacebookID(std::string id) { facebookID = std::move(id); }
    void SetCountryCode(std::string code) { countryCode = std::move(code); }
    void SetLastConnection(std::int64_t binaryDate) { lastConnection = binaryDate; }

    // Presentation look-ups, installed by the match module's data (none by default).
    static std::function<SpriteRef(const std::string& avatarName)> AvatarImageLookup;
    static std::function<SpriteRef(const std::string& countryCode)> FlagLookup;
    SpriteRef AvatarImage();
    // Cached after the first successful look-up; none without a country code.
    SpriteRef Flag();

    // The local player's balances: "Money", each unlocked booster once, "Games",
    // "Tutorial". Unknown balances (the sentinel or any negative) are left out
    // so a restore never writes them back. Reads through BalanceReader.
    nlohmann::ordered_json GetCurrenciesSerialized() const;
    static std::function<int(const std::string& key)> BalanceReader;

    // "uid", "username", "photoURL", "level" (64-bit).
    nlohmann::ordered_json GetSerializedData() const;
    // The directory form, "lastConnection" being the moment of the write.
    nlohmann::ordered_json GetDirectoryRecord(std::int64_t writeTimeBinary) const;

    // Now on the local clock, in the 64-bit binary date form with the local kind.
    static std::int64_t NowLocalBinary();

  private:
    void Defaults();
};

void to_json(nlohmann::ordered_json& j, const VelmorUser& u);
// Keys present fill their fields; absent lists read empty, absent texts empty.
void from_json(const nlohmann::ordered_json& j, VelmorUser& u);
