/*
 * Keeps social accounts in a vector and live tokens in a map from digest to grant, and answers the
 * server interface from them. A token is hashed, its digest finds the grant, and the grant's
 * account id finds the account. The public instance calls take the one non-recursive mutex, while
 * the private helpers expect it to be held already and do not lock. Changes are made in memory
 * first, then written by Save, and undone when the write fails. Loading happens in the
 * constructor, before other threads can have the store.
 */
#include "platform/social/SocialAccountStore.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/MainThread.h"
#include "engine/Resources.h"

namespace platform::social {

namespace {

// Graph compares the query with these texts as a whole, so a different field order or an extra
// space makes it unsupported.
constexpr const char* kLocationQuery =
    "/me?fields=location{location{country_code}},hometown{location{country_code}}";
constexpr const char* kFriendsQuery = "/me/friends";

// The high four bits come first, so the byte 0x2f becomes "2f" and n bytes give 2n characters.
std::string Hex(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Has(const std::vector<std::string>& list, const std::string& v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// A missing key and a value that is not a string both read as empty, so a malformed entry does not
// throw.
std::string TextOf(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

nlohmann::json ToJson(const SocialAccount& a) {
    return {{"id", a.id},           {"name", a.name},
            {"photo", a.photoUrl},  {"hometown", a.hometownCountry},
            {"location", a.locationCountry}, {"friends", a.friends}};
}

SocialAccount FromJson(const nlohmann::json& e) {
    SocialAccount a;
    a.id = TextOf(e, "id");
    a.name = TextOf(e, "name");
    a.photoUrl = TextOf(e, "photo");
    a.hometownCountry = TextOf(e, "hometown");
    a.locationCountry = TextOf(e, "location");
    if (auto f = e.find("friends"); f != e.end() && f->is_array())
        for (const auto& id : *f)
            if (id.is_string()) a.friends.push_back(id.get<std::string>());
    return a;
}

// Names for made accounts: a first name and an initial, from the engine-free generator.
const char* kFirst[] = {"Alex", "Sam", "Robin", "Kim", "Noa", "Eli", "Dani", "Yuri", "Lou", "Max"};
const char* kPhotos[] = {"content:BotImages/bot_marco", "content:BotImages/bot_emma", "content:BotImages/bot_diego",
                         "content:BotImages/bot_chloe", "content:BotImages/bot_camille", "content:BotImages/bot_anapaula"};

}  // namespace

namespace {
// OpenSSL's per-thread state (its error stack) would outlive a pool thread that is never
// joined; it is released after each use off the main thread and made anew when needed.
struct ThreadStateRelease {
    ~ThreadStateRelease() {
        if (!engine::MainThreadQueue::Get().IsMainThread()) OPENSSL_thread_stop();
    }
};
}  // namespace

std::string Sha256Hex(const std::string& text) {
    // The destructor runs on each way out of the function, so the failing return releases the
    // thread's state too.
    ThreadStateRelease release;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // On success n is 32, which gives the 64 characters that Load expects of a digest.
    if (EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr) != 1) return {};
    return Hex(md, n);
}

std::string RandomHex(std::size_t bytes) {
    ThreadStateRelease release;
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) return {};
    return Hex(buf.data(), buf.size());
}

bool SocialAccountStore::ParseAccounts(const std::string& text, std::vector<SocialAccount>* out,
                                       std::string* error) {
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next check
    // catches. The caller's list is cleared only after that check, so a failure leaves it as it
    // was.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("accounts") || !j["accounts"].is_array()) {
        if (error) *error = "no \"accounts\" list";
        return false;
    }
    out->clear();
    for (const auto& e : j["accounts"]) {
        if (!e.is_object()) continue;
        SocialAccount a = FromJson(e);
        if (!AllDigits(a.id) || a.name.empty()) continue;
        out->push_back(std::move(a));
    }
    return true;
}

std::shared_ptr<SocialAccountStore> SocialAccountStore::FromResources(std::filesystem::path persistFile) {
    std::vector<SocialAccount> listed;
    std::optional<std::string> text = engine::Resources::LoadText(RESOURCE);
    // This reason stands when the resource could not be loaded; ParseAccounts replaces it when the
    // text was there but held no list.
    std::string error = "missing";
    if (!text || !ParseAccounts(*text, &listed, &error))
        std::cerr << "SocialAccountStore: test accounts not read (" << error << ")\n";
    return std::make_shared<SocialAccountStore>(std::move(listed), std::move(persistFile));
}

SocialAccountStore::SocialAccountStore(std::vector<SocialAccount> listed, std::filesystem::path persistFile)
    : accounts_(std::move(listed)), file_(std::move(persistFile)) {
    // The count is taken before Load appends the made accounts, because Save uses it as the index
    // of the first account to write.
    listed_ = accounts_.size();
    Load();
}

// Accounts are read before tokens, since a token is kept only if its account can be found.
void SocialAccountStore::Load() {
    if (file_.empty()) return;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;  // a first run
    std::stringstream ss;
    ss << in.rdbuf();
    nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        std::cerr << "SocialAccountStore: " << file_.filename().string() << " unreadable; kept aside\n";
        std::error_code ec;
        // Moving the unreadable file away keeps its content, which the next Save would otherwise
        // replace.
        std::filesystem::rename(file_, file_.string() + ".corrupt", ec);
        return;
    }
    if (auto a = j.find("accounts"); a != j.end() && a->is_array())
        for (const auto& e : *a)
            if (e.is_object()) {
                SocialAccount acc = FromJson(e);
                // A listed account wins over a stored one with the same id, and a repeated id
                // within the file is taken once.
                if (AllDigits(acc.id) && !Find(acc.id)) accounts_.push_back(std::move(acc));
            }
    if (auto t = j.find("tokens"); t != j.end() && t->is_array())
        for (const auto& e : *t) {
            if (!e.is_object()) continue;
            Grant g{TextOf(e, "account"), {}};
            if (auto p = e.find("permissions"); p != e.end() && p->is_array())
                for (const auto& s : *p)
                    if (s.is_string()) g.permissions.push_back(s.get<std::string>());
            const std::string digest = TextOf(e, "digest");
            // A grant is dropped when its digest has the wrong length or its account is no longer
            // known, for example after it left the listed accounts.
            if (digest.size() == 64 && Find(g.account)) grants_[digest] = std::move(g);
        }
}

// Without a file this succeeds at once, so callers treat a memory-only store like a written one.
// Otherwise the whole state is written anew each time.
bool SocialAccountStore::Save() {
    if (file_.empty()) return true;
    nlohmann::json j;
    j["accounts"] = nlohmann::json::array();
    // Listed accounts come from the resources at each start, so only those from listed_ on are
    // stored.
    for (std::size_t i = listed_; i < accounts_.size(); ++i) j["accounts"].push_back(ToJson(accounts_[i]));
    j["tokens"] = nlohmann::json::array();
    for (const auto& [digest, g] : grants_)
        j["tokens"].push_back({{"digest", digest}, {"account", g.account}, {"permissions", g.permissions}});
    const std::string data = j.dump(1);
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    // The temporary file sits in the same folder as the target, so the final rename replaces the
    // old file in one step and a reader sees either the old or the new content.
    const std::string tmp = file_.string() + ".tmp";
    ::unlink(tmp.c_str());
    // O_EXCL makes the open fail if something has taken the name since the unlink, instead of
    // writing into it.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        std::cerr << "SocialAccountStore: cannot write " << file_.filename().string() << ": "
                  << std::strerror(errno) << "\n";
        return false;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    const char* p = data.data();
    std::size_t left = data.size();
    bool ok = true;
    // write may take fewer bytes than asked: if it accepts 4096 of 10000, p moves on by 4096 and
    // 5904 are left. An interrupted call is repeated, and a result of 0 counts as failure so the
    // loop cannot spin.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so the target name is not given to content that has
    // yet to reach the disk.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left of && so that the descriptor is closed even when an earlier step
    // failed.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), file_.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        std::cerr << "SocialAccountStore: cannot write " << file_.filename().string() << "\n";
    }
    return ok;
}

// The pointer leads into accounts_ and holds only until that vector changes, so callers use it
// under the same lock and do not keep it.
const SocialAccount* SocialAccountStore::Find(const std::string& id) const {
    for (const SocialAccount& a : accounts_)
        if (a.id == id) return &a;
    return nullptr;
}

const SocialAccountStore::Grant* SocialAccountStore::Live(const std::string& token) const {
    if (token.empty()) return nullptr;
    auto it = grants_.find(Sha256Hex(token));
    return it == grants_.end() ? nullptr : &it->second;
}

// Only builds the account; the caller appends it. The loop draws again while the id is already in
// use.
SocialAccount SocialAccountStore::MakeAccount() {
    SocialAccount a;
    do {
        // 15 digits, never starting with 0.
        const std::string hex = RandomHex(8);
        unsigned long long v = std::stoull(hex.empty() ? "1" : hex, nullptr, 16);
        // The remainder is at most 899999999999999, so the largest id is 999999999999999 and the
        // length stays at 15 digits.
        a.id = std::to_string(100000000000000ull + v % 900000000000000ull);
    } while (Find(a.id));
    // The last six digits choose the name and photo, so they follow from the id. An id ending in
    // 000123 gives 123: 123 % 10 = 3 is "Kim", 123 / 7 = 17 is "R", so "Kim R.", and 123 % 6 = 3
    // is the fourth photo.
    const unsigned long long pick = std::stoull(a.id.substr(a.id.size() - 6));
    a.name = std::string(kFirst[pick % std::size(kFirst)]) + " " +
             static_cast<char>('A' + (pick / 7) % 26) + ".";
    a.photoUrl = kPhotos[pick % std::size(kPhotos)];
    return a;
}

SocialResult SocialAccountStore::TestAccounts(std::vector<SocialAccountInfo>* out) {
    std::lock_guard lock(mutex_);
    out->clear();
    for (const SocialAccount& a : accounts_) out->push_back({a.id, a.name, a.photoUrl});
    return SocialResult::Ok();
}

// The caller's token is set only after the grant has been saved, so a failure hands out nothing. A
// new account is the last element while the lock is held, which lets pop_back undo exactly that
// one.
SocialResult SocialAccountStore::IssueToken(const std::string& accountId,
                                            const std::vector<std::string>& permissions, std::string* token) {
    std::lock_guard lock(mutex_);
    std::string id = accountId;
    bool made = false;
    if (id.empty()) {
        accounts_.push_back(MakeAccount());
        // The id is copied out because the grant refers to accounts by id, not by position or
        // pointer.
        id = accounts_.back().id;
        made = true;
    } else if (!Find(id)) {
        return SocialResult::Fail("unknown account");
    }
    std::string t = RandomHex(32);
    if (t.empty()) {
        if (made) accounts_.pop_back();
        return SocialResult::Fail("no random source");
    }
    const std::string digest = Sha256Hex(t);
    grants_[digest] = Grant{id, permissions};
    if (!Save()) {
        grants_.erase(digest);
        if (made) accounts_.pop_back();
        return SocialResult::Fail("the account store could not be written");
    }
    *token = std::move(t);
    return SocialResult::Ok();
}

SocialResult SocialAccountStore::Verify(const std::string& token, SocialAccountInfo* account) {
    std::lock_guard lock(mutex_);
    const Grant* g = Live(token);
    const SocialAccount* a = g ? Find(g->account) : nullptr;
    if (!a) return SocialResult::Fail("invalid or expired access token");
    *account = {a->id, a->name, a->photoUrl};
    return SocialResult::Ok();
}

SocialResult SocialAccountStore::Revoke(const std::string& token) {
    std::lock_guard lock(mutex_);
    if (!Live(token)) return SocialResult::Fail("invalid or expired access token");
    const std::string digest = Sha256Hex(token);
    // The grant is copied before the erase so it can be put back if the write fails; the token
    // then stays live, in line with the reported failure.
    Grant kept = grants_[digest];
    grants_.erase(digest);
    if (!Save()) {
        grants_[digest] = std::move(kept);
        return SocialResult::Fail("the account store could not be written");
    }
    return SocialResult::Ok();
}

SocialResult SocialAccountStore::Graph(const std::string& token, const std::string& query, std::string* json) {
    std::lock_guard lock(mutex_);
    const Grant* g = Live(token);
    const SocialAccount* a = g ? Find(g->account) : nullptr;
    if (!a) return SocialResult::Fail("invalid or expired access token");
    // The ordered variant writes keys in the order they were added, so "id" comes first in the
    // location answer.
    nlohmann::ordered_json out;
    if (query == kLocationQuery) {
        out["id"] = a->id;
        auto place = [](const std::string& code) {
            return nlohmann::ordered_json{{"location", {{"country_code", code}}}};
        };
        // A field needs both the permission and a country on the account; otherwise its key is
        // left out rather than sent empty.
        if (Has(g->permissions, "user_location") && !a->locationCountry.empty())
            out["location"] = place(a->locationCountry);
        if (Has(g->permissions, "user_hometown") && !a->hometownCountry.empty())
            out["hometown"] = place(a->hometownCountry);
    } else if (query == kFriendsQuery) {
        out["data"] = nlohmann::ordered_json::array();
        for (const std::string& id : a->friends)
            if (const SocialAccount* f = Find(id)) out["data"].push_back({{"name", f->name}, {"id", f->id}});
    } else {
        return SocialResult::Fail("unsupported graph query");
    }
    *json = out.dump();
    return SocialResult::Ok();
}

// Returns a copy made under the lock, so the caller's list is unaffected by a later Revoke.
std::vector<std::string> SocialAccountStore::Permissions(const std::string& token) {
    std::lock_guard lock(mutex_);
    const Grant* g = Live(token);
    return g ? g->permissions : std::vector<std::string>{};
}

std::size_t SocialAccountStore::LiveTokens() {
    std::lock_guard lock(mutex_);
    return grants_.size();
}

}  // namespace platform::social
