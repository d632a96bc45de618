/*
 * Pairs the queued players of each rank into two-player games stored in a database. RunOnce first
 * finishes the claims an earlier pass left open, then MatchRank moves the two longest-waiting
 * players of a rank from its queue into a sealed claim in one transaction. FinishClaim carries
 * that claim through fixed steps: game record, access grants, each player's currentGame, and last
 * the removal of the claim. Because the claim goes last, a stop or failed write in between leaves
 * it in the queue record, and recovered_ turned false makes the next pass take it up again.
 * Clients write the queue records too, so entries are checked and claims must carry an HMAC seal.
 * MatcherThread repeats RunOnce at an interval until it is destroyed.
 */
#include "online/matcher/MatchingService.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include "engine/ThreadName.h"

using platform::DbPath;
using platform::DbStatus;
using platform::DbValue;

namespace {

// The default clock of the service. It is wall time, not a steady clock, because the queuedAt
// stamps it makes are stored in the database and compared by later passes and other processes.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A game record holds its players without queuedAt, which matters only to the queue. The claim
// keeps the stamped entry, so the stamp is taken off a copy.
DbValue WithoutStamp(const DbValue& entry) {
    DbValue out = entry;
    out.MutableMap().erase("queuedAt");
    return out;
}

// RAND_bytes reports success with exactly 1; 0 and negative results both count as failure here.
bool RandomBytes(unsigned char* out, int n) {
    return RAND_bytes(out, n) == 1;
}

// Two lower-case digits per byte, high half first: the byte 0x3f becomes "3f", so 16 bytes give 32
// characters and 32 bytes give 64. IsLowerHex checks ids and seals against these sizes.
std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

bool IsLowerHex(const std::string& text, std::size_t size) {
    return text.size() == size && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The secret of the matchers of this process when none is set.
const std::string& ProcessSecret() {
    // Drawn once, on first use, and kept until the process ends. A static local is initialised by
    // one thread while others wait, so matchers in one process share the same value.
    static const std::string secret = [] {
        unsigned char bytes[32];
        return RandomBytes(bytes, sizeof(bytes)) ? Hex(bytes, sizeof(bytes)) : std::string();
    }();
    return secret;
}

// An id as a log line shows it: bounded, printable.
std::string Shown(const std::string& text) {
    // Used for ids and ranks that come from a client's record, so a line break or control byte
    // cannot split a log line. A 70-byte text is shown as its first 64 bytes followed by "...".
    std::string out;
    for (unsigned char c : text.substr(0, 64)) out += (c < 0x20 || c >= 0x7f) ? '?' : static_cast<char>(c);
    return text.size() > 64 ? out + "..." : out;
}

// An http(s) address of printable characters without spaces.
bool IsWebAddress(const std::string& url) {
    if (url.size() > 2048) return false;
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

// One field of a sealed text: its length, then its bytes, so no two claims
// give the same text.
void AddField(std::string& out, const std::string& field) {
    // The fields "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc". Plain joining
    // would make both "abc" and let one seal fit two claims.
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

// Adds the nine known fields in a fixed order. The order and the form are part of the seal: after
// a change here, open claims sealed earlier no longer verify. A missing string counts as empty; a
// missing or non-integer number becomes "-", which no integer prints as.
void AddEntry(std::string& out, const DbValue& entry) {
    for (const char* k : {"uid", "username", "photoURL", "boosterID", "avatarName", "countryCode"})
        AddField(out, entry.At({k}).IsString() ? entry.At({k}).AsString() : std::string());
    for (const char* k : {"level", "exp", "queuedAt"})
        AddField(out, entry.At({k}).IsInt() ? std::to_string(entry.At({k}).AsInt()) : "-");
}

}  // namespace

// Reads the shared secret from the first line of the file, creating the file when that line is
// missing or empty. claimSecret is set only on success; on failure it keeps its value and error,
// if given, tells why.
bool MatcherSettings::LoadClaimSecret(const std::string& file, std::string* error) {
    auto read = [&file] {
        std::string text;
        std::ifstream in(file);
        if (in) std::getline(in, text);
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
        return text;
    };
    // A filled file is the usual case and skips creation. The same reader runs again after
    // creation, so the secret taken is what the file holds, not what this process drew.
    std::string text = read();
    if (text.empty()) {
        // Made once: matchers starting together all take the first one written.
        unsigned char bytes[32];
        if (!RandomBytes(bytes, sizeof(bytes))) {
            if (error) *error = "no random claim secret";
            return false;
        }
        // The secret is written in full under a name of this process and only then given its final
        // name, so another matcher cannot read a half-written line.
        const std::string tmp = file + "." + std::to_string(::getpid()) + ".tmp";
        const std::string line = Hex(bytes, sizeof(bytes)) + "\n";
        ::unlink(tmp.c_str());
        // O_EXCL refuses a name that already exists, and mode 0600 keeps the secret readable by
        // its owner alone.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        bool written = fd >= 0 && ::write(fd, line.data(), line.size()) ==
                                      static_cast<ssize_t>(line.size());
        // close comes first in the expression so the descriptor is released even after a short
        // write. A failing close also counts as not written.
        if (fd >= 0) written = ::close(fd) == 0 && written;
        // link, unlike rename, fails when the target exists. With two matchers starting together
        // one link succeeds and the other gets EEXIST, which is accepted below; both then read the
        // winner's secret.
        const bool linked = written && ::link(tmp.c_str(), file.c_str()) == 0;
        // Saved at once, because removing the temporary file may change errno.
        const int linkError = errno;
        std::remove(tmp.c_str());
        if (!written || (!linked && linkError != EEXIST)) {
            if (error) *error = "cannot write the claim secret to " + file;
            return false;
        }
        text = read();
    }
    // 32 random bytes give 64 digits. This also covers a file filled by hand, and one that exists
    // with an empty first line: link does not replace it, so it ends here with the error.
    if (!IsLowerHex(text, 64)) {
        if (error) *error = file + " holds no claim secret (64 hexadecimal digits)";
        return false;
    }
    claimSecret = text;
    return true;
}

// The seal is an HMAC-SHA256 over rank, game id, first player and both entries, as 64 hex digits.
// With rank and id included, a claim copied to another queue or under another id no longer fits
// its seal. An HMAC failure gives an empty string, which ForgedClaim does not accept.
std::string MatchingService::ClaimSeal(const std::string& secret, const std::string& rank,
                                       const std::string& id, const DbValue& a, const DbValue& b,
                                       const std::string& first) {
    std::string text = "claim ";
    AddField(text, rank);
    AddField(text, id);
    AddField(text, first);
    AddEntry(text, a);
    AddEntry(text, b);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &size))
        return {};
    return Hex(mac, size);
}

// Both entries must already be in checked form and stamped, since ForgedClaim refuses a claim
// whose entries differ from that, even with a matching seal.
DbValue MatchingService::SealedClaim(const std::string& rank, const std::string& id,
                                     const DbValue& a, const DbValue& b,
                                     const std::string& first) const {
    return DbValue(DbValue::Map{{"a", a},
                                {"b", b},
                                {"first", DbValue(first)},
                                {"seal", DbValue(ClaimSeal(secret_, rank, id, a, b, first))}});
}

// Returns the reason for refusing a claim, or an empty string when it may be used. The form is
// checked before the seal, so FinishClaim can rely on two different valid uids, integer stamps and
// a first player who is one of the two.
std::string MatchingService::ForgedClaim(const std::string& rank, const std::string& id,
                                         const DbValue& claim) const {
    // The id becomes part of the paths games/ and alives/, so only the 32 digits that NewGameId
    // makes are let through.
    if (!IsLowerHex(id, 32)) return "the id is not one the matcher makes";
    if (!claim.IsMap()) return "it is not a record";
    // The seal covers a, b and first only. An extra field would travel unsealed, so its presence
    // alone refuses the claim.
    for (const auto& [key, value] : claim.AsMap())
        if (key != "a" && key != "b" && key != "first" && key != "seal")
            return "it holds an unknown field";
    for (const char* side : {"a", "b"}) {
        const DbValue& entry = claim.At({side});
        const DbValue& uid = entry.At({"uid"});
        // The uid is later used as a queue key and inside users/<uid>/currentGame, so it has to be
        // a valid database key.
        if (!uid.IsString() || !platform::DbKeyIsValid(uid.AsString()))
            return std::string("entry ") + side + " names no player";
        const std::optional<DbValue> checked = CheckedEntry(entry, uid.AsString());
        // The claim write leaves each entry checked and stamped.
        if (!checked || !(*checked == entry)) return std::string("entry ") + side + " is not in the queue's form";
        const DbValue& stamp = entry.At({"queuedAt"});
        if (!stamp.IsInt() || stamp.AsInt() < 0)
            return std::string("entry ") + side + " was never stamped by the matcher";
    }
    const std::string uidA = claim.At({"a", "uid"}).AsString();
    const std::string uidB = claim.At({"b", "uid"}).AsString();
    if (uidA == uidB) return "both entries are one player";
    const DbValue& first = claim.At({"first"});
    if (!first.IsString() || (first.AsString() != uidA && first.AsString() != uidB))
        return "the first player is not one of the two";
    const DbValue& seal = claim.At({"seal"});
    if (!seal.IsString() || !IsLowerHex(seal.AsString(), 64)) return "it carries no seal";
    const std::string expected =
        ClaimSeal(secret_, rank, id, claim.At({"a"}), claim.At({"b"}), first.AsString());
    // The length is tested first because the comparison reads 64 bytes from both sides, and
    // expected is empty if the HMAC failed. CRYPTO_memcmp takes the same time wherever the texts
    // differ.
    if (expected.size() != 64 || CRYPTO_memcmp(expected.data(), seal.AsString().data(), 64) != 0)
        return "its seal is not a matcher's";
    return {};
}

// Rebuilds an entry from its known fields, so whatever else a client added is left behind. A
// missing field, a wrong type or a uid other than the key gives nullopt. Callers compare the
// result with the input to see whether the stored entry was already clean in form.
std::optional<DbValue> MatchingService::CheckedEntry(const DbValue& entry, const std::string& key) {
    if (!entry.IsMap()) return std::nullopt;
    DbValue::Map out;
    for (const char* k : {"uid", "username", "photoURL", "boosterID", "avatarName", "countryCode"}) {
        const DbValue* v = entry.Find({k});
        if (!v || !v->IsString()) return std::nullopt;
        out[k] = *v;
    }
    if (out["uid"].AsString() != key) return std::nullopt;
    for (const char* k : {"level", "exp"}) {
        const DbValue* v = entry.Find({k});
        // Stored integers are 64-bit; level and exp have to fit in 32 bits, so 2147483648 drops
        // the entry.
        if (!v || !v->IsInt() || v->AsInt() < INT32_MIN || v->AsInt() > INT32_MAX) return std::nullopt;
        out[k] = *v;
    }
    // Shown by the other player's device: nothing but a web address.
    if (!IsWebAddress(out["photoURL"].AsString())) out["photoURL"] = DbValue("");
    // The stamp is copied whatever its type. MatchRank replaces one that is no integer or out of
    // range, and ForgedClaim refuses a claim with a non-integer or negative one.
    if (const DbValue* stamp = entry.Find({"queuedAt"})) out["queuedAt"] = *stamp;
    return DbValue(std::move(out));
}

// Takes the turn time and bot wait time from a settings file. A key that is absent or not a number
// leaves the present value, and the result is still true; false means the file could not be opened
// or parsed.
bool MatcherSettings::LoadRemoteDefaults(const std::string& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "cannot open " + file;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto doc = DbValue::Parse(ss.str(), error);
    if (!doc) return false;
    // Remote-settings file: parallel "_keys" / "_values" lists whose values hold
    // the key's JSON object under "StringValue".
    const DbValue& dict = doc->At({"DefaultsDictionary"});
    const auto& keys = dict.At({"_keys"}).AsList();
    const auto& values = dict.At({"_values"}).AsList();
    // Key i belongs to value i, so the loop ends with the shorter list.
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        DbValue model = values[i].At({"StringValue"});
        // The object may be stored directly or as a string of JSON text. A string that does not
        // parse becomes a null value, and the key is then passed over.
        if (model.IsString()) model = DbValue::Parse(model.AsString()).value_or(DbValue());
        const std::string& key = keys[i].AsString();
        if (key == "INGAME_DATA" && model.At({"TURN_MAX_TIME"}).IsNumber())
            TURN_MAX_TIME = model.At({"TURN_MAX_TIME"}).AsDouble();
        if (key == "GAME_PLAY" && model.At({"BOT_WAIT_TIME"}).IsNumber())
            BOT_WAIT_TIME = model.At({"BOT_WAIT_TIME"}).AsDouble();
    }
    return true;
}

MatchingService::MatchingService(std::shared_ptr<platform::IDatabaseBackend> db,
                                 MatcherSettings settings, Clock clock,
                                 platform::IAccessControl* access)
    : db_(std::move(db)), access_(access), settings_(std::move(settings)), clock_(std::move(clock)) {
    // An empty clock means real time; passing one lets the caller decide what counts as stale.
    if (!clock_) clock_ = NowMs;
    // Without a configured secret, claims left open by another process fail the seal check and are
    // dropped rather than finished. Matchers that should finish each other's claims need the same
    // claimSecret.
    secret_ = settings_.claimSecret.empty() ? ProcessSecret() : settings_.claimSecret;
}

// 128 random bits as 32 hex digits, or an empty string if no random bytes were available.
// MatchRank ends its pass on an empty id.
std::string MatchingService::NewGameId() {
    unsigned char bytes[16];
    if (!RandomBytes(bytes, sizeof(bytes))) return {};
    return Hex(bytes, sizeof(bytes));
}

DbPath MatchingService::Path(const std::string& relative) const {
    // The two parts are joined without a separator, so a non-empty environment has to bring its
    // own.
    return DbPath::Parse(settings_.environment + relative, false, nullptr).value_or(DbPath{});
}

void MatchingService::Log(const std::string& text) const {
    if (log) log(text);
}

// Runs one transaction and reports only its status. fn may run more than once, so what it captures
// must be reset at its start; returning nullopt leaves the record unchanged, which callers see as
// Aborted.
DbStatus MatchingService::Write(const DbPath& path,
                                const platform::IDatabaseBackend::TxFunction& fn) {
    if (beforeWrite) beforeWrite();
    DbValue committed;
    return db_->Transact(path, fn, &committed);
}

// One full pass over the queues; returns the games this call created. No new pair is claimed while
// an old claim is unfinished, so a pass that cannot finish them returns early.
std::vector<MatchedGame> MatchingService::RunOnce() {
    std::vector<MatchedGame> games;
    if (!recovered_) {
        games = FinishOpenClaims();
        if (!recovered_) return games;
    }
    DbValue queues;
    DbStatus st = db_->Read(Path("queue"), &queues);
    if (!st.ok()) {
        Log("Matcher: cannot read the queues: " + st.message);
        return games;
    }
    // A player queued in several ranks plays from the newest entry only.
    std::map<std::string, std::pair<std::int64_t, std::string>> newest;  // uid -> stamp, rank
    std::map<std::string, std::set<std::string>> ranksOf;
    for (const auto& [rank, queue] : queues.AsMap()) {
        if (!queue.IsMap()) continue;
        for (const auto& [uid, entry] : queue.AsMap()) {
            if (uid == CLAIMS) continue;
            // With stamps 100 in one rank and 250 in another, the second is the newest, so the
            // first is dropped when its rank is matched. On equal stamps, as with two unstamped
            // entries, the rank visited last wins.
            const DbValue& stamp = entry.At({"queuedAt"});
            // Not stamped yet: written after every stamped entry.
            const std::int64_t at = stamp.IsInt() ? stamp.AsInt() : INT64_MAX;
            ranksOf[uid].insert(rank);
            auto it = newest.find(uid);
            if (it == newest.end() || at >= it->second.first) newest[uid] = {at, rank};
        }
    }
    for (const auto& [rank, queue] : queues.AsMap()) {
        // The rank becomes part of a database path, so a key that is not valid is passed over.
        if (!platform::DbKeyIsValid(rank)) continue;
        std::set<std::string> elsewhere;
        for (const auto& [uid, ranks] : ranksOf)
            if (ranks.size() > 1 && ranks.count(rank) && newest[uid].second != rank)
                elsewhere.insert(uid);
        auto made = MatchRank(rank, elsewhere);
        games.insert(games.end(), made.begin(), made.end());
    }
    return games;
}

// Walks a snapshot of the queues, so claims removed on the way do not disturb the loops. One claim
// that fails does not stop the others; it only keeps recovered_ false, and the next RunOnce comes
// back here.
std::vector<MatchedGame> MatchingService::FinishOpenClaims() {
    std::vector<MatchedGame> games;
    DbValue queues;
    DbStatus st = db_->Read(Path("queue"), &queues);
    if (!st.ok()) {
        Log("Matcher: cannot read the queues: " + st.message);
        return games;
    }
    bool all = true;
    for (const auto& [rank, queue] : queues.AsMap()) {
        if (!platform::DbKeyIsValid(rank)) continue;
        const DbValue& claims = queue.At({CLAIMS});
        if (!claims.IsMap()) continue;
        for (const auto& [id, claim] : claims.AsMap()) {
            // The id is printed raw only when it has the matcher's own form. Other ids are logged
            // by FinishClaim, shortened and made printable.
            if (IsLowerHex(id, 32)) Log("Matcher: finishing the open claim of game " + id);
            MatchedGame game;
            bool created = false;
            if (!FinishClaim(rank, id, claim, &game, &created))
                all = false;
            else if (created)
                games.push_back(std::move(game));
        }
    }
    recovered_ = all;
    return games;
}

// The answer means something only when *known is true: after a failed read the result is false
// too, and must not be taken for a free player. An empty string counts as no assignment. known
// must not be null.
bool MatchingService::HasAssignment(const std::string& uid, bool* known) {
    DbValue current;
    DbStatus st = db_->Read(Path("users/" + uid + "/currentGame"), &current);
    *known = st.ok();
    if (!st.ok()) Log("Matcher: cannot read the assignment of " + uid + ": " + st.message);
    return st.ok() && !current.IsNull() && !(current.IsString() && current.AsString().empty());
}

std::vector<MatchedGame> MatchingService::MatchRank(const std::string& rank,
                                                    const std::set<std::string>& elsewhere) {
    // Seconds to milliseconds: a wait of 10 and a margin of 5 would give 15000. The same span
    // limits how old a stamp may be and how far ahead of the clock.
    const std::int64_t staleMs =
        static_cast<std::int64_t>((settings_.BOT_WAIT_TIME + settings_.staleMargin) * 1000.0);
    std::set<std::string> mayPlay, mayNotPlay;  // assignment looked up this pass
    std::vector<MatchedGame> games;
    // A round either looks up players or claims one pair. Say A, B and C wait in that order and A
    // already has a game: round one looks up A and B, round two looks up C, round three claims B
    // and C. A stays queued but is skipped.
    for (int round = 0; round < 100000; ++round) {
        std::string id = NewGameId();
        if (id.empty()) {
            Log("Matcher: no random game id");
            break;
        }
        std::vector<std::string> toCheck;
        DbValue claim;
        // The transaction function only computes: it sets toCheck when players must be looked up,
        // or claim when a pair was taken. The code after Write reads these two to choose the next
        // step.
        auto claimPair = [&](const DbValue& current) -> std::optional<DbValue> {
            // The function may run again with fresh data.
            toCheck.clear();
            claim = DbValue();
            if (!current.IsMap()) return std::nullopt;
            const std::int64_t now = clock_();
            DbValue::Map queue = current.AsMap();
            bool changed = false;
            for (auto it = queue.begin(); it != queue.end();) {
                if (it->first == CLAIMS) {
                    ++it;
                    continue;
                }
                // An entry must be a record of the player named by its key, in the
                // app's form; only its eight keys reach a game.
                std::optional<DbValue> checked = CheckedEntry(it->second, it->first);
                if (!checked) {
                    Log("Matcher: a malformed entry under '" + it->first + "' is dropped");
                    it = queue.erase(it);
                    changed = true;
                    continue;
                }
                // Writes back the cleaned form, so that the entries put into a claim later pass
                // ForgedClaim unchanged.
                if (!(*checked == it->second)) {
                    it->second = std::move(*checked);
                    changed = true;
                }
                DbValue& entry = it->second;
                // Replaced by the player's newer entry in another rank.
                if (elsewhere.count(it->first)) {
                    it = queue.erase(it);
                    changed = true;
                    continue;
                }
                const DbValue& stamp = entry.At({"queuedAt"});
                // Entries are written by clients: a stamp that is negative or far in
                // the future is not one of ours (and would overflow the age below).
                const bool forged =
                    stamp.IsInt() && (stamp.AsInt() < 0 || stamp.AsInt() - now > staleMs);
                // A new entry gets its stamp here, from the matcher's clock, and a forged one
                // starts over as if it had just arrived. After this loop each remaining player
                // entry has an integer stamp, which the sort below needs.
                if (!stamp.IsInt() || forged) {
                    entry.MutableMap()["queuedAt"] = DbValue(static_cast<long long>(now));
                    changed = true;
                } else if (now - stamp.AsInt() > staleMs) {
                    it = queue.erase(it);
                    changed = true;
                    continue;
                }
                ++it;
            }
            // Sorted by stamp, then by uid, so the two longest-waiting players come first and
            // equal stamps still give a fixed order.
            std::vector<std::pair<std::int64_t, std::string>> order;
            for (const auto& [key, entry] : queue)
                if (key != CLAIMS && !mayNotPlay.count(key))
                    order.emplace_back(entry.At({"queuedAt"}).AsInt(), key);
            std::sort(order.begin(), order.end());
            if (order.size() >= 2) {
                const std::string& a = order[0].second;
                const std::string& b = order[1].second;
                for (const auto& uid : {a, b})
                    if (!mayPlay.count(uid)) toCheck.push_back(uid);
                if (toCheck.empty()) {
                    unsigned char coin = 0;
                    // The low bit chooses who moves first. coin starts at 0, so if no random byte
                    // comes the longer-waiting player a begins.
                    RandomBytes(&coin, 1);
                    // The claim is stored in the same record and transaction that removes both
                    // entries. No reader sees the players both queued and claimed, or neither. a
                    // and b refer to strings in order, so they stay valid after the erasures.
                    claim = SealedClaim(rank, id, queue[a], queue[b], (coin & 1) ? b : a);
                    DbValue& claims = queue[CLAIMS];
                    if (!claims.IsMap()) claims = DbValue(DbValue::Map{});
                    claims.MutableMap()[id] = claim;
                    queue.erase(a);
                    queue.erase(b);
                    changed = true;
                }
            }
            // Nothing is claimed until both players were looked up.
            if (!toCheck.empty()) return std::nullopt;
            if (!changed) return std::nullopt;
            return queue.empty() ? DbValue() : DbValue(std::move(queue));
        };
        DbStatus st = Write(Path("queue/" + rank), claimPair);
        if (!toCheck.empty()) {
            // The lookups read other records, so they are done outside the transaction. Answers
            // are kept for the whole pass, and an unreadable one ends it with the games made so
            // far.
            for (const auto& uid : toCheck) {
                bool known = false;
                const bool assigned = HasAssignment(uid, &known);
                if (!known) return games;
                (assigned ? mayNotPlay : mayPlay).insert(uid);
            }
            continue;
        }
        if (!st.ok()) {
            // Aborted here means the function had nothing to change, which is the normal end of an
            // idle queue and not worth a log line.
            if (st.code != platform::DbErrorCode::Aborted)
                Log("Matcher: queue " + rank + " not claimed: " + st.message);
            break;
        }
        if (claim.IsNull()) break;  // only stamps and drops this time
        MatchedGame game;
        bool created = false;
        if (!FinishClaim(rank, id, claim, &game, &created)) {
            recovered_ = false;  // the next pass finishes it first
            break;
        }
        // A starting matcher may have finished it first.
        if (created) games.push_back(std::move(game));
    }
    return games;
}

// Gives both players access to the game's records. It stops at the first real failure; the claim
// stays open, so a later pass grants again, including to a player already served. Without access
// control there is nothing to do.
bool MatchingService::GrantGame(const std::string& id, const std::vector<std::string>& uids) {
    if (!access_) return true;
    for (const auto& uid : uids) {
        if (beforeWrite) beforeWrite();
        DbStatus st = access_->Grant(uid, {"games/" + id, "alives/" + id});
        // A player without a login of its own (made before logins, or by an
        // operator) has nothing to grant to: its client cannot sign in.
        if (st.code == platform::DbErrorCode::Invalid) {
            Log("Matcher: player " + uid + " of game " + id + " has no login: " + st.message);
            continue;
        }
        if (!st.ok()) {
            Log("Matcher: game " + id + " not granted (kept for the next pass): " + st.message);
            return false;
        }
    }
    return true;
}

// Used when a claim is rolled back. A failed revoke is logged and the rollback goes on.
void MatchingService::RevokeGame(const std::string& id, const std::vector<std::string>& uids) {
    if (!access_) return;
    for (const auto& uid : uids) {
        DbStatus st = access_->Revoke(uid, {"games/" + id, "alives/" + id});
        if (!st.ok()) Log("Matcher: grants of game " + id + " not revoked: " + st.message);
    }
}

// Removes a refused claim by its id alone and uses nothing of its content, so its players are not
// put back into the queue. Other claims and entries of the rank stay, and an emptied claims map is
// removed with it.
DbStatus MatchingService::DropClaim(const std::string& rank, const std::string& id) {
    return Write(Path("queue/" + rank), [&](const DbValue& current) -> std::optional<DbValue> {
        if (!current.IsMap()) return std::nullopt;
        DbValue queue = current;
        auto& map = queue.MutableMap();
        auto claims = map.find(CLAIMS);
        if (claims == map.end() || !claims->second.IsMap() || !claims->second.Find({id}))
            return std::nullopt;
        claims->second.MutableMap().erase(id);
        if (claims->second.AsMap().empty()) map.erase(claims);
        return queue.AsMap().empty() ? DbValue() : queue;
    });
}

// Can be repeated on the same claim: each step accepts what an earlier attempt already did. True
// means the claim needs no more work, also when it was refused or its game is over; false asks for
// another pass. *created is true only if this call made the game record, and out must not be null.
bool MatchingService::FinishClaim(const std::string& rank, const std::string& id,
                                  const DbValue& claim, MatchedGame* out, bool* created) {
    if (created) *created = false;
    if (const std::string why = ForgedClaim(rank, id, claim); !why.empty()) {
        // Queue records are written by clients: nothing of such a claim is used.
        Log("Matcher: refused the forged claim of game '" + Shown(id) + "' in queue " + Shown(rank) +
            ": " + why + "; it is dropped and creates no game");
        const DbStatus st = DropClaim(rank, id);
        if (!st.ok() && st.code != platform::DbErrorCode::Aborted) {
            Log("Matcher: forged claim '" + Shown(id) + "' not dropped: " + st.message);
            return false;
        }
        return true;
    }
    const DbValue a = claim.At({"a"});
    const DbValue b = claim.At({"b"});
    const std::string uidA = a.At({"uid"}).AsString();
    const std::string uidB = b.At({"uid"}).AsString();
    std::string first = claim.At({"first"}).AsString();
    if (first != uidB) first = uidA;
    // With putBack the entries return with their old stamps and so keep their place, but an entry
    // the player has made since is not overwritten. If the claim is already gone nothing is
    // written, so two matchers cannot both put the players back.
    auto dropClaim = [&](bool putBack) {
        return Write(Path("queue/" + rank), [&](const DbValue& current) -> std::optional<DbValue> {
            DbValue queue = current.IsMap() ? current : DbValue(DbValue::Map{});
            auto& map = queue.MutableMap();
            auto claims = map.find(CLAIMS);
            if (claims == map.end() || !claims->second.Find({id})) return std::nullopt;
            claims->second.MutableMap().erase(id);
            if (claims->second.AsMap().empty()) map.erase(claims);
            if (putBack)
                for (const auto& e : {a, b}) {
                    const std::string& uid = e.At({"uid"}).AsString();
                    if (!map.count(uid)) map[uid] = e;
                }
            return queue.AsMap().empty() ? DbValue() : queue;
        });
    };
    // Aborted counts as done: the claim had already been removed, or the game record already
    // existed.
    auto gone = [](const DbStatus& st) {
        return st.ok() || st.code == platform::DbErrorCode::Aborted;
    };
    if (uidA.empty() || uidB.empty() || uidA == uidB || !platform::DbKeyIsValid(uidA) ||
        !platform::DbKeyIsValid(uidB)) {
        Log("Matcher: claim of game " + id + " is unusable; dropped");
        dropClaim(false);
        return false;
    }
    DbValue game(DbValue::Map{
        {"id", DbValue(id)},
        {"players", DbValue(DbValue::List{WithoutStamp(a), WithoutStamp(b)})},
        {"data", DbValue(DbValue::Map{{"player", DbValue(first)},
                                      {"turnTime", DbValue(settings_.TURN_MAX_TIME)},
                                      {"gameFinished", DbValue(false)}})}});
    // Made again after a stop: the record that exists is this claim's game.
    bool clash = false, over = false;
    std::vector<std::string> otherPlayers;  // of the game that holds the id
    DbStatus st = Write(Path("games/" + id), [&](const DbValue& current) -> std::optional<DbValue> {
        // The function may run again, so the list is emptied before each reading.
        otherPlayers.clear();
        const DbValue stored = current.ReadForm();
        for (const auto& p : stored.At({"players"}).AsList())
            otherPlayers.push_back(p.At({"uid"}).AsString());
        // The game this claim made has these two players, in this order.
        clash = !current.IsNull() && (current.At({"id"}).AsString() != id ||
                                      otherPlayers != std::vector<std::string>{uidA, uidB});
        over = !current.IsNull() && !clash && stored.At({"data", "gameFinished"}).AsBool(false);
        // An existing record is left alone, whether it is this claim's game or another's; clash
        // and over, set just above, tell the cases apart afterwards.
        if (!current.IsNull()) return std::nullopt;
        return game.Normalized();
    });
    // Only the matcher that made the record counts the game as its own.
    if (created) *created = st.ok();
    if (over) {
        // Its players are done with it: an old claim written back assigns nobody.
        Log("Matcher: the claim of game " + id + " is of a finished game; dropped");
        return gone(dropClaim(false));
    }
    if (clash) {
        // Another game holds this id: the players go back to the queue.
        Log("Matcher: game id " + id + " is taken; the claim is rolled back");
        // What this claim granted goes with it (not what the other game's
        // players hold).
        std::vector<std::string> ours;
        // If the claim is for A and B and the stored game belongs to B and C, only A's grant is
        // revoked, since B needs the same paths for that other game.
        for (const auto& uid : {uidA, uidB})
            if (std::find(otherPlayers.begin(), otherPlayers.end(), uid) == otherPlayers.end())
                ours.push_back(uid);
        RevokeGame(id, ours);
        dropClaim(true);
        return false;
    }
    if (!gone(st)) {
        Log("Matcher: game not created: " + st.message);
        return false;
    }
    // The game exists before anyone reaches it, and both reach it before
    // either hears of it.
    if (!GrantGame(id, {uidA, uidB})) return false;
    // The record exists before either player hears of it.
    for (const auto& uid : {uidA, uidB}) {
        DbStatus written;
        // Up to three attempts, since one failure would hold back the whole matcher until the next
        // pass. The write ignores the present value, so repeating it after a partial success
        // leaves the same id.
        for (int i = 0; i < 3; ++i) {
            written = Write(Path("users/" + uid + "/currentGame"), [&id](const DbValue&) {
                return std::optional<DbValue>(DbValue(id));
            });
            if (written.ok()) break;
        }
        if (!written.ok()) {
            Log("Matcher: assignment not written (kept for the next start): " + written.message);
            return false;
        }
    }
    // Closed last: until here a stop leaves a claim from which all the steps above can be
    // repeated.
    st = dropClaim(false);
    if (!gone(st)) {
        Log("Matcher: claim of game " + id + " not closed: " + st.message);
        return false;
    }
    *out = MatchedGame{id, rank, uidA, uidB};
    return true;
}

// Runs a MatchingService on its own thread. The service gets a bare pointer to the access control,
// so access_ shares ownership to keep it alive. settings is copied, not moved, because interval_
// is read from it too.
MatcherThread::MatcherThread(std::shared_ptr<platform::IDatabaseBackend> db,
                             MatcherSettings settings, std::function<void(const std::string&)> log,
                             std::shared_ptr<platform::IAccessControl> access)
    : access_(std::move(access)),
      service_(std::move(db), settings, {}, access_.get()),
      interval_(settings.interval) {
    // Set before the thread starts, so the first pass can already log and the function is not
    // changed while in use.
    service_.log = std::move(log);
    thread_ = engine::StartNamedThread("matcher", [this] {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            // The lock is released during a pass, so the destructor can set stop_ without waiting
            // for the database work.
            lock.unlock();
            games_ += service_.RunOnce().size();
            lock.lock();
            // Sleeps for the interval but wakes early on a stop. The predicate is checked under
            // the lock, so a stop set just before the wait is not missed.
            cv_.wait_for(lock, interval_, [this] { return stop_; });
        }
    });
}

// Sets stop_ under the lock, wakes the thread and joins it. A pass that is running is finished
// first, so destruction can take as long as that pass.
MatcherThread::~MatcherThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}
