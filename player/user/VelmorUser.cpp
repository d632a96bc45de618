/*
 * Builds, copies and serializes player records. The three unlock lists sit behind shared_ptr, so
 * the copy constructor clones them while Copy shares them, and code that reads them has to cope
 * with a null list. A record leaves as JSON in three forms, of which to_json is the full one that
 * from_json reads back. Pictures and balances come from three static hooks shared by all records,
 * and the methods that use them fall back to a fixed result while a hook is not installed.
 */
#include "player/user/VelmorUser.h"

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

#include "framework/JsonNumber.h"
#include "framework/time/DateTime.h"

// Calling an empty std::function throws, so each use tests the hook first.
std::function<VelmorUser::SpriteRef(const std::string&)> VelmorUser::AvatarImageLookup;
std::function<VelmorUser::SpriteRef(const std::string&)> VelmorUser::FlagLookup;
std::function<int(const std::string&)> VelmorUser::BalanceReader;

// With bit 59 set the value has exactly 15 hexadecimal digits and its first digit lies between 8
// and f, so %llx needs no padding.
std::string VelmorUser_Template::GenerateUserID() {
    unsigned char bytes[8];
    // RAND_bytes returns 1 on success only. Going on after a failure would build the id from
    // uninitialized bytes.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random source for user ids");
    std::uint64_t v = 0;
    for (unsigned char b : bytes) v = (v << 8) | b;
    // 15 hex digits, the first non-zero: 60 random bits with bit 59 set.
    v = (v & ((std::uint64_t{1} << 60) - 1)) | (std::uint64_t{1} << 59);
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

// A count of 7 gives "Guest 0007" and 12345 gives "Guest 12345": the width is a minimum and cuts
// nothing off.
std::string VelmorUser_Template::GetGuestUsername(std::int64_t count) {
    char text[32];
    std::snprintf(text, sizeof text, "%04lld", static_cast<long long>(count));
    return std::string("Guest ") + text;
}

std::int64_t VelmorUser::NowLocalBinary() {
    return DateTime::Now().ToBinary();
}

// Each call makes new lists, so two new records never share one. The id, names, photo URL, country
// and facebookID are left alone.
void VelmorUser::Defaults() {
    exp = 0;
    level = 1;
    lastConnection = NowLocalBinary();
    unlockedBoosters = std::make_shared<StringList>(StringList{DEFAULT_BOOSTER});
    unlockedAvatars = std::make_shared<StringList>(StringList{DEFAULT_AVATAR});
    unlockedChallengeTrophies = std::make_shared<StringList>();
    boosterID = DEFAULT_BOOSTER;
    avatarName = DEFAULT_AVATAR;
}

VelmorUser::VelmorUser() {
    Defaults();
}
VelmorUser::VelmorUser(std::string id, std::string name)
    : VelmorUser_Template(std::move(id), std::move(name)) {
    Defaults();
}
VelmorUser::VelmorUser(std::string id, std::string name, std::string country)
    : VelmorUser_Template(std::move(id), std::move(name)) {
    Defaults();
    countryCode = std::move(country);
}
VelmorUser::VelmorUser(std::string id, std::string name, std::string country, std::string photoUrl)
    : VelmorUser_Template(std::move(id), std::move(name), std::move(photoUrl)) {
    Defaults();
    countryCode = std::move(country);
}
VelmorUser::VelmorUser(std::string id, std::string name, const std::string& /*email*/,
                       int experience, int rank, std::int64_t lastConnectionBinary)
    : VelmorUser_Template(std::move(id), std::move(name)) {
    // Must come before the three assignments below, because it sets the same fields and would
    // overwrite the arguments.
    Defaults();
    exp = experience;
    level = rank;
    lastConnection = lastConnectionBinary;
}

namespace {
// A null list stays null in the copy instead of turning into an empty one.
std::shared_ptr<VelmorUser::StringList> Clone(const std::shared_ptr<VelmorUser::StringList>& l) {
    return l ? std::make_shared<VelmorUser::StringList>(*l) : nullptr;
}
}  // namespace

// Written out because a defaulted copy would share the list pointers, and an avatar unlocked on
// one record would appear on the other. A new member must be added here too, or copies silently
// lose it. The photo and flag handles remain shared.
VelmorUser::VelmorUser(const VelmorUser& o)
    : VelmorUser_Template(o),
      exp(o.exp),
      level(o.level),
      photo(o.photo),
      lastConnection(o.lastConnection),
      facebookID(o.facebookID),
      boosterID(o.boosterID),
      avatarName(o.avatarName),
      unlockedAvatars(Clone(o.unlockedAvatars)),
      unlockedBoosters(Clone(o.unlockedBoosters)),
      unlockedChallengeTrophies(Clone(o.unlockedChallengeTrophies)),
      countryCode(o.countryCode),
      flag(o.flag) {}

VelmorUser& VelmorUser::operator=(const VelmorUser& o) {
    if (this != &o) {
        // All allocation happens while this copy is built, so if it throws, the target keeps its
        // old contents. The move that follows uses the defaulted move assignment and does not come
        // back here.
        VelmorUser copy(o);
        *this = std::move(copy);
    }
    return *this;
}

// Starts from a default record, so whatever is not assigned below, photo and flag included, keeps
// its default.
VelmorUser VelmorUser::Copy(const VelmorUser& o) {
    VelmorUser c;
    c.uid = o.uid;
    c.username = o.username;
    c.photoURL = o.photoURL;
    c.exp = o.exp;
    c.level = o.level;
    c.lastConnection = o.lastConnection;
    // Shares the pointer: an avatar added through the copy's list also shows up in the source.
    if (o.unlockedAvatars) c.unlockedAvatars = o.unlockedAvatars;
    if (o.unlockedBoosters) c.unlockedBoosters = o.unlockedBoosters;
    if (o.unlockedChallengeTrophies) c.unlockedChallengeTrophies = o.unlockedChallengeTrophies;
    c.boosterID = o.boosterID.empty() ? DEFAULT_BOOSTER : o.boosterID;
    c.avatarName = o.avatarName.empty() ? DEFAULT_AVATAR : o.avatarName;
    return c;
}

const std::string& VelmorUser::AvatarName() {
    if (avatarName.empty()) avatarName = DEFAULT_AVATAR;
    return avatarName;
}

// The new list is stored in the record before the reference goes out, so what a caller adds is
// kept. The reference lasts only as long as some record still holds that list.
VelmorUser::StringList& VelmorUser::UnlockedAvatars() {
    if (!unlockedAvatars) unlockedAvatars = std::make_shared<StringList>();
    return *unlockedAvatars;
}
VelmorUser::StringList& VelmorUser::UnlockedBoosters() {
    if (!unlockedBoosters) unlockedBoosters = std::make_shared<StringList>();
    return *unlockedBoosters;
}
VelmorUser::StringList& VelmorUser::UnlockedChallengeTrophies() {
    if (!unlockedChallengeTrophies) unlockedChallengeTrophies = std::make_shared<StringList>();
    return *unlockedChallengeTrophies;
}

// Not const, because AvatarName() may store the default name.
VelmorUser::SpriteRef VelmorUser::AvatarImage() {
    const std::string& name = AvatarName();
    return AvatarImageLookup ? AvatarImageLookup(name) : nullptr;
}

VelmorUser::SpriteRef VelmorUser::Flag() {
    if (flag) return flag;
    if (countryCode.empty() || !FlagLookup) return nullptr;
    // A null result leaves the cache empty, so the next call asks the hook again.
    flag = FlagLookup(countryCode);
    return flag;
}

nlohmann::ordered_json VelmorUser::GetCurrenciesSerialized() const {
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    auto put = [&](const std::string& key) {
        // Tested before the reader is called, so a booster listed twice, or one named "Money",
        // does not write its key a second time.
        if (m.contains(key)) return;
        // Without a reader every key gets a negative number and the result is an empty object. A
        // balance of 0 is a known value and is kept.
        const int value = BalanceReader ? BalanceReader(key) : -12345;
        if (value < 0) return;
        m[key] = value;
    };
    put("Money");
    if (unlockedBoosters)
        for (const auto& name : *unlockedBoosters) put(name);
    put("Games");
    put("Tutorial");
    return m;
}

nlohmann::ordered_json VelmorUser::GetSerializedData() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["uid"] = uid;
    j["username"] = username;
    j["photoURL"] = photoURL;
    j["level"] = static_cast<std::int64_t>(level);
    return j;
}

namespace {
// A null list is written as [], so readers find an array either way; after a round trip null and
// empty can no longer be told apart.
nlohmann::ordered_json ListJson(const std::shared_ptr<VelmorUser::StringList>& l) {
    return l ? nlohmann::ordered_json(*l) : nlohmann::ordered_json::array();
}
}  // namespace

// The time comes from the argument, and the record's own lastConnection is neither used nor
// changed. boosterID, avatarName and unlockedBoosters are not included, so reading this form
// through from_json leaves them empty.
nlohmann::ordered_json VelmorUser::GetDirectoryRecord(std::int64_t writeTimeBinary) const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["uid"] = uid;
    j["username"] = username;
    j["photoURL"] = photoURL;
    j["lastConnection"] = writeTimeBinary;
    j["facebookID"] = facebookID;
    j["level"] = level;
    j["exp"] = exp;
    j["unlockedAvatars"] = ListJson(unlockedAvatars);
    j["unlockedChallengeTrophies"] = ListJson(unlockedChallengeTrophies);
    j["currencies"] = GetCurrenciesSerialized();
    j["countryCode"] = countryCode;
    return j;
}

void to_json(nlohmann::ordered_json& j, const VelmorUser& u) {
    j = nlohmann::ordered_json::object();
    j["uid"] = u.uid;
    j["username"] = u.username;
    j["photoURL"] = u.photoURL;
    j["exp"] = u.exp;
    j["level"] = u.level;
    j["lastConnection"] = u.lastConnection;
    j["facebookID"] = u.facebookID;
    j["boosterID"] = u.boosterID;
    j["avatarName"] = u.avatarName;
    j["unlockedAvatars"] = ListJson(u.unlockedAvatars);
    j["unlockedBoosters"] = ListJson(u.unlockedBoosters);
    j["unlockedChallengeTrophies"] = ListJson(u.unlockedChallengeTrophies);
    j["countryCode"] = u.countryCode;
}

// Overwrites every member, so neither the constructor's defaults nor earlier contents survive: a
// record without boosterID reads as empty text, not as DEFAULT_BOOSTER.
void from_json(const nlohmann::ordered_json& j, VelmorUser& u) {
    // find() on a non-object just reports nothing found, so without this check an array would read
    // as an empty player.
    if (!j.is_object()) throw std::invalid_argument("a user record must be a JSON object");
    // A value of another type counts as missing; get<std::string>() on it would throw.
    auto text = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Never returns null. Elements that are not strings are dropped, so ["Dog001", 5] gives one
    // entry.
    auto list = [&](const char* key) {
        auto out = std::make_shared<VelmorUser::StringList>();
        auto it = j.find(key);
        if (it != j.end() && it->is_array())
            for (const auto& e : *it)
                if (e.is_string()) out->push_back(e.get<std::string>());
        return out;
    };
    u.uid = text("uid");
    u.username = text("username");
    u.photoURL = text("photoURL");
    // Set first, because the reads below assign only when a usable number is present.
    u.exp = 0;
    u.level = 1;
    u.lastConnection = 0;
    // Numbers out of their field's range keep the defaults.
    if (auto it = j.find("exp"); it != j.end() && it->is_number_integer()) JsonNumberTo(*it, u.exp);
    // A fraction such as 2.5, or a number in quotes, is not an integer and leaves the level at 1.
    if (auto it = j.find("level"); it != j.end() && it->is_number_integer())
        JsonNumberTo(*it, u.level);
    if (auto it = j.find("lastConnection"); it != j.end() && it->is_number_integer())
        JsonNumberTo(*it, u.lastConnection);
    u.facebookID = text("facebookID");
    u.boosterID = text("boosterID");
    u.avatarName = text("avatarName");
    u.unlockedAvatars = list("unlockedAvatars");
    u.unlockedBoosters = list("unlockedBoosters");
    u.unlockedChallengeTrophies = list("unlockedChallengeTrophies");
    u.countryCode = text("countryCode");
    // These handles belong to the earlier contents. A flag left in place would make Flag() return
    // the picture of the former country.
    u.photo.reset();
    u.flag.reset();
}
