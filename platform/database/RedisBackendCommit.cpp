/*
 * Reads, changes and queries JSON records on the server, where a record's new text is accepted
 * only against the version and SHA-1 it was computed from. A transaction starts from cache_ or
 * ReadRecord, applies the caller's function, lists the record, commits it and then updates the
 * index sets; a refused commit brings back the record's current state and the loop goes on from
 * there. A player's change to a shared record goes through CommitThroughWriter instead, and
 * CommitText is the writer's side of it. Read and QueryEqual share ReadAt, which walks the
 * membership sets down to single records. cache_ may be stale, because the server's comparison
 * decides.
 */
#include "platform/database/RedisBackend.h"

#include "engine/Log.h"
#include "platform/database/RedisBackendInternal.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <random>
#include <thread>
#include <utility>

namespace platform {

// ---- reads, commits and queries ----

DbStatus RedisBackend::ReadRecord(Conn& c, const std::string& key, std::int64_t* version,
                                  DbValue* value, std::string* digest, bool* lost,
                                  std::string* text) {
    // The "2" is the number of keys that follow, the record's hash and its history; whatever comes
    // after them in such a call is an argument.
    Reply r = c.Command({"FCALL_RO", "game_read", "2", key, key + ":h"});
    DbStatus st = ReplyStatus(r, c);
    if (!st.ok()) return st;
    if (r->type != REDIS_REPLY_ARRAY || r->elements != 3)
        return DbStatus::Error(DbErrorCode::Internal, "redis: unexpected reply");
    if (ReplyInt(r->element[2]) != 1) {
        if (lost) {
            engine::LogError("Database: record " + key +
                             " holds no sealed state the server can trust; it is written anew");
            *lost = true;
            *version = ReplyInt(r->element[0]);
            *value = DbValue();
            // A record taken as absent has the empty text, so its digest is that of "" and a
            // commit made on it names that as its base.
            if (digest) *digest = TextDigest("");
            if (text) text->clear();
            return DbStatus::Ok();
        }
        engine::LogError("Database: record " + key +
                         " was not written through the game's functions; it is not read");
        return DbStatus::Error(DbErrorCode::Internal, "redis: record " + key + " failed its check");
    }
    *version = ReplyInt(r->element[0]);
    // The digest is taken over the stored text as it came, not over a new dump of the parsed
    // value: a different spacing or key order would give another SHA-1 and the server would refuse
    // the commit. The text is moved out last because the lines before still read it.
    std::string stored = ReplyString(r->element[1]);
    *value = ParseStored(stored);
    if (digest) *digest = TextDigest(stored);
    if (text) *text = std::move(stored);
    return DbStatus::Ok();
}

// At or below recordDepth this reads one record and picks the part asked for; above it, it reads
// the set of child names and calls itself for each. With recordDepth 3, "production/games" costs
// one SMEMBERS and one record read per id. The records are read one after another, so a collection
// is not a snapshot of one moment, and one record that fails its read fails the whole call.
DbStatus RedisBackend::ReadAt(Conn& c, const DbPath& path, DbValue* out) {
    const std::size_t depth = settings_.recordDepth;
    if (path.keys.size() >= depth) {
        DbPath record{std::vector<std::string>(path.keys.begin(),
                                               path.keys.begin() + static_cast<long>(depth))};
        std::int64_t v = 0;
        DbValue value;
        DbStatus st = ReadRecord(c, RecordKey(record), &v, &value);
        if (!st.ok()) return st;
        *out = value.At(path.RelativeTo(record));
        return DbStatus::Ok();
    }
    Reply r = c.Command({"SMEMBERS", MembersKey(path.keys)});
    DbStatus st = ReplyStatus(r, c);
    if (!st.ok()) return st;
    DbValue::Map m;
    std::vector<std::string> children;
    for (size_t i = 0; r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i)
        children.push_back(ReplyString(r->element[i]));
    for (const auto& child : children) {
        DbPath sub = path;
        sub.keys.push_back(child);
        DbValue v;
        st = ReadAt(c, sub, &v);
        if (!st.ok()) return st;
        // A collection whose members all read as null comes back as null too, not as an empty map.
        if (!v.IsNull()) m.emplace(child, std::move(v));
    }
    *out = m.empty() ? DbValue() : DbValue(std::move(m));
    return DbStatus::Ok();
}

DbStatus RedisBackend::Read(const DbPath& path, DbValue* out) {
    DbStatus st;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each try takes its own lease, so the second one does not reuse the connection object
        // that failed. When no connection can be had at all, the call returns without a second
        // try.
        ConnLease c(this, Acquire(&st));
        if (!st.ok()) return st;
        st = ReadAt(*c, path, out);
        // A pooled connection may have died with an earlier server.
        if (st.code != DbErrorCode::Unavailable) break;
    }
    return st;
}

// The words " is unknown" in the message are what tells a write of unclear outcome from one that
// may be repeated. TransactOnce builds that message in two places; rewording it there without
// changing the test here would let a stored write be applied a second time.
DbStatus RedisBackend::Transact(const DbPath& path, const TxFunction& fn, DbValue* committed) {
    DbStatus st = TransactOnce(path, fn, committed);
    // A pooled connection may have died with an earlier server: one more try
    // (never after a write whose outcome is unknown: it may be stored).
    if (st.code == DbErrorCode::Unavailable && st.message.find(" is unknown") == std::string::npos)
        st = TransactOnce(path, fn, committed);
    return st;
}

DbStatus RedisBackend::TransactOnce(const DbPath& path, const TxFunction& fn, DbValue* committed) {
    const std::size_t depth = settings_.recordDepth;
    // A commit compares the version of one record, and a path above record level has no version of
    // its own to compare.
    if (path.keys.size() < depth)
        return DbStatus::Error(DbErrorCode::Unsupported,
                               "writes above record level are not supported: " + path.ToString());
    // The whole record is read and written even when the path names a small part of it. With
    // recordDepth 3, "production/games/42/data/turn" gives the record "production/games/42" and
    // the rest {"data", "turn"}, which is where fn's result is put.
    DbPath record{
        std::vector<std::string>(path.keys.begin(), path.keys.begin() + static_cast<long>(depth))};
    const auto rel = path.RelativeTo(record);
    const std::string key = RecordKey(record);
    DbStatus st;
    ConnLease c(this, Acquire(&st));
    if (!st.ok()) return st;

    // The version the write is made on, and the digest of its text: the
    // server refuses the commit when either differs from what it holds.
    std::int64_t version = 0;
    DbValue value;
    std::string base;
    bool known = false;
    {
        // The lock covers only the copy out of the cache. fn and the network calls run without it,
        // so a slow transaction does not hold up others.
        std::lock_guard lock(cacheMutex_);
        if (auto it = cache_.find(key); it != cache_.end()) {
            version = it->second.version;
            value = it->second.value;
            base = it->second.digest;
            known = true;
        }
    }
    // Handing ReadRecord this pointer makes it accept a record without a trusted seal as an absent
    // one, where a plain read would fail; otherwise such a record could never be written again.
    bool lost = false;
    if (!known) {
        st = ReadRecord(*c, key, &version, &value, &base, &lost);
        if (!st.ok()) return st;
    }
    bool listed = false;  // the collection sets hold the record
    bool fresh = !known;  // a cached copy may be old: trust no abort made on it
    // One generator per thread needs no lock, and the random seed keeps competing clients from
    // pausing in step.
    thread_local std::minstd_rand rng(std::random_device{}());
    // The 20 seconds are checked after a refused commit; the other ways round the loop are bounded
    // by the 1000 attempts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // fn may run several times in one transaction, each time on another state of the record,
        // so its result must depend on the value it is given and not on earlier calls.
        std::optional<DbValue> next = fn(value.At(rel));
        if (!next) {
            if (fresh) return DbStatus::Error(DbErrorCode::Aborted, "transaction aborted");
            // The refusal was made on a cached copy that another client may have replaced since.
            // fn is asked once more on what the server holds now, and a refusal of that value is
            // final.
            st = ReadRecord(*c, key, &version, &value, &base, &lost);
            if (!st.ok()) return st;
            fresh = true;
            continue;
        }
        // The change is made on a copy, because value must stay the state before the write:
        // AfterCommit compares the two.
        DbValue after = value;
        after.SetAt(rel, std::move(*next));
        // A null record is sent as the empty text, which the commit takes as a removal.
        std::string text = after.IsNull() ? std::string() : after.Dump();
        if (text.size() > settings_.maxValueBytes)
            return DbStatus::Error(DbErrorCode::Invalid,
                                   "value of " + std::to_string(text.size()) + " bytes for " +
                                       path.ToString() + " is over the limit of " +
                                       std::to_string(settings_.maxValueBytes));
        // Holds the new version once the write is known to be stored, whether the reply said so or
        // the check after a lost answer did. Empty after the commit step means that the server
        // refused it.
        std::optional<std::int64_t> stored;
        if (RoutedToWriter(record)) {
            // A player's login only reads shared records: the trusted writer
            // commits for it (and keeps the collection's membership).
            SharedCommit answer;
            st = CommitThroughWriter(record, version, base, text, &answer);
            if (!st.ok()) return st;
            if (answer.committed) {
                {
                    std::lock_guard lock(cacheMutex_);
                    if (cache_.size() > 20000) cache_.clear();
                    // The digest of the text as sent is the base that the next commit from this
                    // client must name. The index sets are not touched on this path, since
                    // CommitText updates them on the writer's side.
                    cache_[key] = {answer.version, after, TextDigest(text)};
                }
                if (committed) *committed = after.At(rel);
                return DbStatus::Ok();
            }
            // The refusal carries the record's present version and text, so the next attempt is
            // made on them without a read of its own.
            version = answer.version;
            value = ParseStored(answer.text);
            base = TextDigest(answer.text);
            fresh = true;
            {
                std::lock_guard lock(cacheMutex_);
                cache_[key] = {version, value, base};
            }
            if (std::chrono::steady_clock::now() > deadline) break;
            if (attempt > 2) {
                int cap = std::min(50 * attempt, 2000);
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % cap));
            }
            continue;
        }
        // Done once per transaction, however often the commit is retried. A removal lists nothing,
        // so deleting a record that never existed adds no id to the sets.
        if (!listed && !after.IsNull()) {
            st = ListRecord(*c, record);
            if (!st.ok()) return st;
            listed = true;
            if (settings_.writeStepHook) settings_.writeStepHook("listed");
        }
        // After the two keys come the version the write is made on, the new text, the history
        // length, the time to keep the record in milliseconds (0 for no expiry) and the digest of
        // the text it replaces.
        Reply r = c->Command({"FCALL", "game_commit", "2", key, key + ":h",
                              std::to_string(version), text,
                              std::to_string(settings_.historyLength),
                              std::to_string(KeepFor(record, after).count()), base});
        if (!r && c->lost) {
            // Sent, and the answer lost (the node failed over or went away):
            // nothing is reported before the record says whether it holds
            // this write.
            Release(std::move(c.conn));
            // The old connection is handed back before another is taken. The lease then owns the
            // new one, so the check below, later attempts and AfterCommit all run on it.
            c.conn = Acquire(&st);
            if (!st.ok())
                return DbStatus::Error(DbErrorCode::Unavailable,
                                       "redis: the outcome of a write to " + path.ToString() +
                                           " is unknown");
            LostCommit check = CheckLostCommit(*c, key, version, text);
            if (check.outcome == LostCommit::Unknown)
                return DbStatus::Error(DbErrorCode::Unavailable,
                                       "redis: the outcome of a write to " + path.ToString() +
                                           " is unknown");
            if (check.outcome == LostCommit::NotStored) continue;  // same version: send again
            if (check.outcome == LostCommit::Overtaken) {
                // Another writer took the version this write was meant for, so fn runs again on
                // the state that the check brought back.
                version = check.version;
                value = std::move(check.value);
                base = std::move(check.digest);
                fresh = true;
                continue;
            }
            // A commit made on version 7 is stored as version 8, the number CheckLostCommit looked
            // for.
            stored = version + 1;
        } else {
            st = ReplyStatus(r, *c);
            if (!st.ok()) return st;
            if (r->type != REDIS_REPLY_ARRAY || r->elements < 2)
                return DbStatus::Error(DbErrorCode::Internal, "redis: unexpected reply");
            // A first element of 1 means committed, with the new version behind it. Otherwise the
            // second element is the version the record is on and the third, when present, its
            // text.
            if (ReplyInt(r->element[0]) == 1) stored = ReplyInt(r->element[1]);
        }
        if (stored) {
            std::int64_t newVersion = *stored;
            {
                std::lock_guard lock(cacheMutex_);
                // Dropping the cache loses no data: the next transaction on a record reads it from
                // the server again.
                if (cache_.size() > 20000) cache_.clear();
                cache_[key] = {newVersion, after, TextDigest(text)};
            }
            if (settings_.writeStepHook) settings_.writeStepHook("committed");
            AfterCommit(*c, record, value, after);
            if (committed) *committed = after.At(rel);
            return DbStatus::Ok();
        }
        // Only a refused commit gets here, with its reply in hand: the branch for a lost answer
        // returns, starts the next attempt or sets stored.
        version = ReplyInt(r->element[1]);
        const std::string storedText = r->elements > 2 ? ReplyString(r->element[2]) : std::string();
        value = ParseStored(storedText);
        base = TextDigest(storedText);
        fresh = true;
        {
            std::lock_guard lock(cacheMutex_);
            cache_[key] = {version, value, base};
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        // The first three attempts follow at once. From then on the pause is random below a
        // growing cap: under 150 microseconds at attempt 3, under 2000 from attempt 40 on.
        if (attempt > 2) {
            int cap = std::min(50 * attempt, 2000);
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % cap));
        }
    }
    return DbStatus::Error(DbErrorCode::Conflict,
                           "transaction kept conflicting: " + path.ToString());
}

// The collection is the key just above the record's own, "games" in "production/games/42". The
// login set by SetLogin goes before the one in the settings, and its user must start with "p:" and
// have at least one character after it.
bool RedisBackend::RoutedToWriter(const DbPath& record) const {
    if (record.keys.size() < 2) return false;
    const std::string& collection = record.keys[record.keys.size() - 2];
    if (std::find(settings_.sharedCollections.begin(), settings_.sharedCollections.end(),
                  collection) == settings_.sharedCollections.end())
        return false;
    std::lock_guard lock(loginMutex_);
    // This refers into login_, so it may be used only while the lock is held.
    const std::string& user = login_ ? login_->user : settings_.user;
    return user.rfind("p:", 0) == 0 && user.size() > 2;
}

// Makes a single attempt and leaves retrying to the asker. The commit names the same version and
// base that were read and checked here, so if the record changes in between, the server refuses it
// and the verdict of check is never applied to another state. A refusal returns Ok with committed
// false.
DbStatus RedisBackend::CommitText(const DbPath& record, std::int64_t expected,
                                  const std::string& base, const std::string& text,
                                  const CommitCheck& check, SharedCommit* out) {
    if (record.keys.size() != settings_.recordDepth)
        return DbStatus::Error(DbErrorCode::Invalid, "not a record: " + record.ToString());
    if (text.size() > settings_.maxValueBytes)
        return DbStatus::Error(DbErrorCode::Invalid,
                               "value of " + std::to_string(text.size()) + " bytes for " +
                                   record.ToString() + " is over the limit of " +
                                   std::to_string(settings_.maxValueBytes));
    DbValue after;
    if (!text.empty()) {
        // The parsed value serves check, the expiry and the index sets. The text itself is sent on
        // as it came, so the stored SHA-1 is the one the asker works out from its own copy.
        auto parsed = DbValue::Parse(text);
        if (!parsed)
            return DbStatus::Error(DbErrorCode::Invalid,
                                   "the value for " + record.ToString() + " is not JSON");
        after = parsed->Normalized();
    }
    const std::string key = RecordKey(record);
    DbStatus st;
    ConnLease c(this, Acquire(&st));
    if (!st.ok()) return st;
    std::int64_t version = 0;
    DbValue before;
    std::string digest;
    // A lost record is written anew from the version the server still shows,
    // as a player's own commit would.
    bool lost = false;
    std::string storedText;
    st = ReadRecord(*c, key, &version, &before, &digest, &lost, &storedText);
    if (!st.ok()) return st;
    // The version alone is not enough. If the asker saw version 8 with one text, and a failover
    // lost it and 8 was written again with another, the numbers agree but the digests do not, and
    // the asker gets the text held now.
    if (version != expected || digest != base) {
        out->committed = false;
        out->version = version;
        out->text = storedText;
        return DbStatus::Ok();
    }
    // Runs before anything is written, so a refused change does not even leave its id in the
    // collection sets. With no check given, version and base alone decide.
    if (check) {
        st = check(before, after);
        if (!st.ok()) return st;
    }
    if (!after.IsNull()) {
        st = ListRecord(*c, record);
        if (!st.ok()) return st;
    }
    Reply w = c->Command({"FCALL", "game_commit", "2", key, key + ":h", std::to_string(version),
                          text, std::to_string(settings_.historyLength),
                          std::to_string(KeepFor(record, after).count()), base});
    // Nothing is read back here, unlike in TransactOnce: the caller gets the unclear outcome as an
    // error and *out stays as it was.
    if (!w && c->lost)
        return DbStatus::Error(DbErrorCode::Unavailable,
                               "redis: the outcome of a write to " + record.ToString() +
                                   " is unknown");
    st = ReplyStatus(w, *c);
    if (!st.ok()) return st;
    if (w->type != REDIS_REPLY_ARRAY || w->elements < 2)
        return DbStatus::Error(DbErrorCode::Internal, "redis: unexpected reply");
    // The second element is the new version after a commit and the record's present one after a
    // refusal, which is just what SharedCommit::version stands for, so it is set before the two
    // are told apart.
    out->version = ReplyInt(w->element[1]);
    if (ReplyInt(w->element[0]) != 1) {
        // Another writer came first, between the read and the commit.
        out->committed = false;
        out->text = w->elements > 2 ? ReplyString(w->element[2]) : std::string();
        return DbStatus::Ok();
    }
    out->committed = true;
    out->text.clear();
    AfterCommit(*c, record, before, after);
    return DbStatus::Ok();
}

// Looks in the history for the version that the lost write would have made. With expected 7: a
// record still on 7 means not stored; an entry 8 with our text means stored, even if the record is
// on 9 by now; an entry 8 with another text means overtaken; no entry 8 leaves the outcome
// unknown.
RedisBackend::LostCommit RedisBackend::CheckLostCommit(Conn& c, const std::string& key,
                                                       std::int64_t expected,
                                                       const std::string& text) {
    LostCommit out;
    Reply r = c.Command({"FCALL_RO", "game_since", "2", key, key + ":h", std::to_string(expected)});
    if (!ReplyStatus(r, c).ok() || r->type != REDIS_REPLY_ARRAY || r->elements < 4) return out;
    const std::int64_t current = ReplyInt(r->element[0]);
    const std::int64_t state = ReplyInt(r->element[2]);
    if (current == expected) {
        out.outcome = LostCommit::NotStored;
        return out;
    }
    // From the fifth element on the reply holds pairs of version and text; the bound skips a
    // version that has no text behind it.
    for (size_t i = 4; i + 1 < r->elements; i += 2) {
        if (ReplyInt(r->element[i]) != expected + 1) continue;
        if (ReplyString(r->element[i + 1]) == text) {
            out.outcome = LostCommit::Stored;
            return out;
        }
        // Another writer's version followed ours: ours never ran.
        if (state == 1 || state == 2) {
            out.outcome = LostCommit::Overtaken;
            out.version = current;
            // In state 1 the current text is the reply's second element; in state 2 it is the text
            // of the last history pair. Any other state gives no text to go on from, and the
            // outcome stays unknown.
            const std::string now = ReplyString(r->element[state == 1 ? 1 : r->elements - 1]);
            out.value = ParseStored(now);
            out.digest = TextDigest(now);
        }
        return out;
    }
    return out;  // the version went back or its entry was trimmed: unknown
}

// The first rule that fits wins, and 0 means no expiry. With the default rules a game is kept for
// 604800000 ms once data/gameFinished is true and without limit before that, while a record in
// "alives" gets 3600000 ms at every write that is not a removal.
std::chrono::milliseconds RedisBackend::KeepFor(const DbPath& record, const DbValue& value) const {
    if (record.keys.size() < 2 || value.IsNull()) return std::chrono::milliseconds(0);
    const std::string& collection = record.keys[record.keys.size() - 2];
    for (const auto& rule : settings_.retention)
        if (rule.collection == collection && (rule.when.empty() || value.At(rule.when).AsBool(false)))
            return rule.keep;
    return std::chrono::milliseconds(0);
}

DbStatus RedisBackend::ListRecord(Conn& c, const DbPath& record) {
    // Collection membership: added before every commit of a value, never
    // removed (a removal racing a re-creation would hide a live record;
    // readers skip members whose record is gone). Each set is on a slot of
    // its own, so no single step can write it with the record.
    std::vector<std::vector<std::string>> adds;
    // For "production/games/42" this adds "production" to the root's set, "games" to the set of
    // "production" and "42" to the set of "production/games": the chain ReadAt follows downwards.
    // Adding a name that is already there changes nothing, so repeating the listing does no harm.
    for (std::size_t i = 0; i < record.keys.size(); ++i) {
        std::vector<std::string> parent(record.keys.begin(),
                                        record.keys.begin() + static_cast<long>(i));
        adds.push_back({"SADD", MembersKey(parent), record.keys[i]});
    }
    DbStatus st;
    if (c.cluster) {
        // Each set may live on another node: the additions go to their nodes
        // at once (one round trip, not one per set), and a node that went
        // away fails the listing after one retry budget.
        c.Flush();
        // These views point into adds, which must stay unchanged until Batch has returned.
        std::vector<std::string_view> keys;
        for (const auto& add : adds) keys.push_back(add[1]);
        std::vector<redisReply*> raw;
        const auto outcomes = c.cluster->Batch(adds, keys, &raw, true);
        // All raw replies get an owner before the first is looked at, so stopping at an error
        // leaves none of them without one.
        std::vector<Reply> replies;
        for (auto* r : raw) replies.emplace_back(r);
        for (std::size_t i = 0; i < adds.size() && st.ok(); ++i) {
            // The batch goes past c.Command, so the outcome of each addition is put on the
            // connection before ReplyStatus judges its reply.
            c.failed = outcomes[i] != ClusterRouter::Outcome::Answered;
            c.lost = outcomes[i] == ClusterRouter::Outcome::AnswerLost;
            st = ReplyStatus(replies[i], c);
        }
        return st;
    }
    // Counts the commands really queued: waiting for a reply to one that was not would get
    // nothing, or block.
    int sent = 0;
    for (const auto& add : adds) {
        if (!c.Append(add)) {
            st = DbStatus::Error(DbErrorCode::Unavailable, "redis connection lost");
            break;
        }
        ++sent;
    }
    // Every reply is read, so the connection stays in step.
    for (int i = 0; i < sent; ++i) {
        Reply r = c.Next();
        // The first error is the one reported, and later replies do not overwrite it.
        if (DbStatus one = ReplyStatus(r, c); !one.ok() && st.ok()) st = one;
    }
    return st;
}

// Moves the record's id between index sets when an indexed child changed: from "a" to "b" it
// leaves the set of "a" and joins that of "b". Failures are not reported because the commit
// already stands. An id left behind in an old set does not show up in results, since QueryOnce
// compares the record itself.
void RedisBackend::AfterCommit(Conn& c, const DbPath& record, const DbValue& before,
                               const DbValue& after) {
    int replies = 0;
    std::vector<std::string> parent(record.keys.begin(), record.keys.end() - 1);
    const std::string& id = record.keys.back();
    for (const auto& child : settings_.indexedChildren) {
        DbValue was = before.At({child});
        DbValue now = after.At({child});
        if (was == now) continue;
        // Maps get no index set; QueryOnce searches for a map through the membership set instead,
        // and the two tests have to agree.
        if (!was.IsNull() && !was.IsMap() && c.Append({"SREM", IndexKey(parent, child, was), id}))
            ++replies;
        if (!now.IsNull() && !now.IsMap() && c.Append({"SADD", IndexKey(parent, child, now), id}))
            ++replies;
    }
    // The replies are not looked at but must be read, or the next command on this connection would
    // take them for its own.
    for (int i = 0; i < replies; ++i) c.Next();
}

// A query writes nothing, so it can be repeated whenever the connection failed.
DbStatus RedisBackend::QueryEqual(const DbPath& path, const std::string& child,
                                  const DbValue& value, DbValue* out) {
    DbStatus st = QueryOnce(path, child, value, out);
    if (st.code == DbErrorCode::Unavailable) st = QueryOnce(path, child, value, out);
    return st;
}

DbStatus RedisBackend::QueryOnce(const DbPath& path, const std::string& child, const DbValue& value,
                                 DbValue* out) {
    DbStatus st;
    ConnLease c(this, Acquire(&st));
    if (!st.ok()) return st;
    const DbValue want = value.Normalized();
    const std::size_t depth = settings_.recordDepth;
    DbValue::Map matches;
    if (path.keys.size() < depth) {
        // The index sets exist only for the level right above the records, where AfterCommit
        // writes them. With recordDepth 3, "production/users" with an indexed child reads one
        // small set, while any other child, or the path "production", reads every member.
        bool indexed = path.keys.size() + 1 == depth &&
                       std::find(settings_.indexedChildren.begin(), settings_.indexedChildren.end(),
                                 child) != settings_.indexedChildren.end() &&
                       !want.IsMap();
        Reply r = c->Command(
            {"SMEMBERS", indexed ? IndexKey(path.keys, child, want) : MembersKey(path.keys)});
        st = ReplyStatus(r, *c);
        if (!st.ok()) return st;
        std::vector<std::string> candidates;
        for (size_t i = 0; r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i)
            candidates.push_back(ReplyString(r->element[i]));
        for (const auto& key : candidates) {
            DbPath sub = path;
            sub.keys.push_back(key);
            DbValue entry;
            st = ReadAt(*c, sub, &entry);
            if (!st.ok()) return st;
            // Candidates from an index set are compared again too, because the set is written
            // after the commit and may lag behind the record.
            if (entry.At({child}) == want) matches.emplace(key, std::move(entry));
        }
    } else {
        // At or below record level the children lie inside one record, so a single read gives them
        // all from the same version.
        DbValue node;
        st = ReadAt(*c, path, &node);
        if (!st.ok()) return st;
        for (const auto& [key, entry] : node.AsMap())
            if (entry.At({child}) == want) matches.emplace(key, entry);
    }
    *out = matches.empty() ? DbValue() : DbValue(std::move(matches));
    return DbStatus::Ok();
}

}  // namespace platform
