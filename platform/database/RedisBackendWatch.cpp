#include "platform/database/RedisBackend.h"

#include "engine/Log.h"
#include "platform/database/RedisBackendInternal.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace platform {

// ---- listeners ----

std::uint64_t RedisBackend::Watch(const DbPath& path, WatchFunction fn) {
    const std::size_t depth = settings_.recordDepth;
    std::uint64_t id;
    {
        std::lock_guard lock(watchMutex_);
        id = nextWatch_++;
        WatchEntry w;
        w.path = path;
        w.fn = std::move(fn);
        if (path.keys.size() >= depth) {
            DbPath record{std::vector<std::string>(path.keys.begin(),
                                                   path.keys.begin() + static_cast<long>(depth))};
            w.record = RecordKey(record);
            w.rel = path.RelativeTo(record);
        }
        if (!w.record.empty())
            addedRecords_.insert(w.record);
        else
            pollSoon_ = true;
        watches_.emplace(id, std::move(w));
    }
    Wake();
    return id;
}

void RedisBackend::Unwatch(std::uint64_t id) {
    {
        std::lock_guard lock(watchMutex_);
        watches_.erase(id);
    }
    Wake();
}

void RedisBackend::Wake() {
    if (wakeFd_ < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof(one));
}

bool RedisBackend::WatchConnect() {
    std::unique_ptr<Conn> cmd;
    watchRelogin_ = false;
    if (!Connect(ConnectSettings(), &cmd).ok()) return false;
    watchCmd_ = std::move(cmd);
    subs_.clear();
    for (auto& [key, rec] : records_) rec = RecordState{};
    {
        std::lock_guard lock(watchMutex_);
        // Re-read every listened node from the store: notices sent while
        // disconnected are lost, the history is not.
        for (auto& [id, w] : watches_)
            if (!w.record.empty()) addedRecords_.insert(w.record);
    }
    return true;
}

void RedisBackend::WatchDisconnect() {
    subs_.clear();
    watchCmd_.reset();
    for (auto& [key, rec] : records_) rec = RecordState{};
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
}

bool RedisBackend::NoticeNode(const std::string& record, Node* node) {
    if (!watchCmd_->cluster) {
        *node = {settings_.host, settings_.port};
        return true;
    }
    return watchCmd_->cluster->OwnerOf(record, node);
}

RedisBackend::Conn* RedisBackend::Subscriber(const Node& node) {
    if (auto it = subs_.find(node); it != subs_.end()) return it->second.get();
    std::unique_ptr<Conn> sub;
    if (watchCmd_->cluster) {
        sub = std::make_unique<Conn>();
        sub->c = watchCmd_->cluster->Open(node);
        if (!sub->c) return nullptr;
    } else if (!ConnectNode(ConnectSettings(), node.first, node.second, &sub).ok()) {
        return nullptr;
    }
    // The subscriber waits in poll(); its own reads must not time out.
    redisSetTimeout(sub->c, timeval{0, 0});
    return subs_.emplace(node, std::move(sub)).first->second.get();
}

void RedisBackend::DropSubscriber(const Node& node) {
    subs_.erase(node);
    for (auto& [key, rec] : records_)
        if (rec.sent && rec.node == node) rec.Again();
    remap_ = true;
}

bool RedisBackend::ReadSubscriber(const Node& node, Conn& sub) {
    while (true) {
        void* raw = nullptr;
        if (redisReaderGetReply(sub.c->reader, &raw) != REDIS_OK) return false;
        if (!raw) return true;
        Reply r(static_cast<redisReply*>(raw));
        if (r->type == REDIS_REPLY_ERROR && ReplyString(r.get()).rfind("NOPERM", 0) == 0) {
            // A channel this login may not hear: its subscription stays
            // unconfirmed, so the record is never read; a server that names
            // the channel ("... the '<channel>' channel") has it dropped too.
            const std::string text = ReplyString(r.get());
            const auto open = text.find('\''), close = text.rfind('\'');
            if (open != std::string::npos && close > open)
                if (auto it = records_.find(text.substr(open + 1, close - open - 1)); it != records_.end())
                    Deny(it->first, it->second);
            continue;
        }
        if (r->type == REDIS_REPLY_ERROR) {
            // MOVED (the map was old), CLUSTERDOWN, ...: subscriptions still
            // waiting for their answer are sent again once the map is read.
            remap_ = true;
            for (auto& [key, rec] : records_)
                if (rec.sent && !rec.confirmed && rec.node == node) rec.sent = false;
            continue;
        }
        if (r->type != REDIS_REPLY_ARRAY || r->elements < 3) continue;
        const std::string kind = ReplyString(r->element[0]);
        auto it = records_.find(ReplyString(r->element[1]));
        if (it == records_.end() || !it->second.sent || it->second.node != node) continue;
        RecordState& rec = it->second;
        if (kind == "ssubscribe") {
            rec.confirmed = true;
            rec.dirty = true;  // what was written before the subscription took hold
        } else if (kind == "smessage") {
            rec.dirty = true;
        } else if (kind == "sunsubscribe") {
            // The node no longer serves the slot (moved, or failed over).
            rec.Again();
            remap_ = true;
        }
    }
}

void RedisBackend::Deny(const std::string& record, RecordState& rec) {
    if (!rec.denied)
        engine::LogWarning("Database: this login may not listen to " + record +
                           "; its listeners hear nothing");
    rec.denied = true;
    rec.confirmed = rec.dirty = false;
}

bool RedisBackend::WatchRefresh(const std::vector<std::string>& records) {
    struct Entry {
        std::int64_t version;
        DbValue value;
        std::string digest;
    };
    struct Plan {
        std::string record;
        std::int64_t minVersion = INT64_MAX;
        std::vector<Entry> history;
        bool sealed = false;
        std::int64_t currentVersion = 0;
        DbValue current;
        std::string currentDigest;
        bool denied = false;
    };
    // The oldest version a listener checks the store against: the last one
    // it saw, or the oldest it remembers when it looks back.
    auto checkFrom = [](const WatchEntry& w) {
        return w.lookBack && !w.seen.empty() ? w.seen.front().first : w.version;
    };
    std::vector<Plan> plans;
    {
        std::lock_guard lock(watchMutex_);
        for (const auto& record : records) {
            Plan plan;
            plan.record = record;
            for (auto& [id, w] : watches_)
                if (w.record == record && w.initialized)
                    plan.minVersion = std::min(plan.minVersion, checkFrom(w));
            plans.push_back(std::move(plan));
        }
    }
    // The record and its history from the oldest version a listener checks
    // (that version's own entry included), read at once: one function call
    // per record, all records in one round trip.
    for (const auto& plan : plans) {
        const std::string from = plan.minVersion == INT64_MAX
                                     ? std::string("-1")
                                     : std::to_string(std::max<std::int64_t>(0, plan.minVersion - 1));
        if (!watchCmd_->Append(
                {"FCALL_RO", "game_since", "2", plan.record, plan.record + ":h", from}))
            return false;
    }
    for (auto& plan : plans) {
        Reply r = watchCmd_->Next();
        if (r && r->type == REDIS_REPLY_ERROR && ReplyString(r.get()).rfind("NOPERM", 0) == 0) {
            plan.denied = true;
            Deny(plan.record, records_[plan.record]);
            continue;
        }
        if (!ReplyStatus(r, *watchCmd_).ok()) return false;
        if (r->type != REDIS_REPLY_ARRAY || r->elements < 4) return false;
        plan.currentVersion = ReplyInt(r->element[0]);
        const std::int64_t state = ReplyInt(r->element[2]);
        plan.sealed = state == 1 || state == 2;
        if (state == 1) {
            const std::string text = ReplyString(r->element[1]);
            plan.current = ParseStored(text);
            plan.currentDigest = TextDigest(text);
        }
        if (!plan.sealed)
            engine::LogError("Database: record " + plan.record +
                             " was not written through the game's functions; listeners skip it");
        if (std::int64_t refused = ReplyInt(r->element[3]); refused > 0)
            engine::LogWarning("Database: " + std::to_string(refused) + " history entries of " +
                               plan.record +
                               " were not written through the game's functions; ignored");
        for (size_t i = 4; i + 1 < r->elements; i += 2) {
            const std::string text = ReplyString(r->element[i + 1]);
            plan.history.push_back({ReplyInt(r->element[i]), ParseStored(text), TextDigest(text)});
        }
        // The record is its last history entry.
        if (state == 2 && !plan.history.empty()) {
            plan.current = plan.history.back().value;
            plan.currentDigest = plan.history.back().digest;
        }
    }

    constexpr std::size_t kSeen = 16;
    bool again = false;
    std::lock_guard lock(watchMutex_);
    for (const auto& plan : plans) {
        if (plan.denied) continue;
        const auto& history = plan.history;
        // The digest of version u as the store holds it now, if the reply shows it.
        auto held = [&](std::int64_t u) -> const std::string* {
            for (const auto& e : history)
                if (e.version == u) return &e.digest;
            if (u == plan.currentVersion && plan.sealed) return &plan.currentDigest;
            return nullptr;
        };
        for (auto& [id, w] : watches_) {
            if (w.record != plan.record) continue;
            auto remember = [&w](std::int64_t version, const std::string& digest) {
                w.seen.emplace_back(version, digest);
                while (w.seen.size() > kSeen) w.seen.pop_front();
            };
            // Start again from what the record holds now.
            auto deliverCurrent = [&] {
                w.version = plan.currentVersion;
                w.seen.clear();
                w.lookBack = false;
                remember(plan.currentVersion, plan.currentDigest);
                DbValue v = plan.current.At(w.rel);
                if (w.initialized && v == w.last) return;
                w.initialized = true;
                w.last = std::move(v);
                w.fn(w.last);
            };
            if (!w.initialized) {
                if (plan.sealed) deliverCurrent();
                continue;
            }
            if (plan.minVersion > checkFrom(w)) continue;  // added after the plan was made
            // The newest version this listener saw that the store still holds
            // with the same text; versions above it are new to the listener
            // (versions lost in a failover may have been written again, or
            // the record expired and started again).
            std::optional<std::int64_t> common;
            bool unsure = false;  // an older version it saw is not in the reply
            bool gone = false;    // a version it saw is no longer kept
            for (auto it = w.seen.rbegin(); it != w.seen.rend(); ++it) {
                if (it->first == 0) {  // no record yet: alike in every store
                    common = 0;
                    break;
                }
                if (it->first > plan.currentVersion) continue;  // lost
                const std::string* digest = held(it->first);
                if (!digest) {
                    (it->first < plan.minVersion ? unsure : gone) = true;
                    break;
                }
                if (*digest == it->second) {
                    common = it->first;
                    break;
                }
            }
            // Every version it remembers since it started was written again.
            if (!common && !unsure && !gone && !w.seen.empty() && w.seen.size() < kSeen &&
                w.seen.front().first <= plan.currentVersion)
                common = w.seen.front().first - 1;
            if (!common) {
                if (unsure && !w.lookBack) {
                    // The reply did not reach back far enough: read again.
                    w.lookBack = true;
                    again = true;
                } else if (plan.sealed) {
                    deliverCurrent();
                }
                continue;
            }
            w.lookBack = false;
            // Entries trimmed away: start again from the present value.
            auto next = std::find_if(history.begin(), history.end(),
                                     [&](const Entry& e) { return e.version > *common; });
            const bool gap = next == history.end() ? plan.currentVersion > *common
                                                   : next->version != *common + 1;
            if (gap) {
                if (plan.sealed) deliverCurrent();
                continue;
            }
            for (; next != history.end(); ++next) {
                w.version = next->version;
                remember(next->version, next->digest);
                DbValue v = next->value.At(w.rel);
                if (v == w.last) continue;
                w.last = std::move(v);
                w.fn(w.last);
            }
        }
        if (again) records_[plan.record].dirty = true;
        again = false;
    }
    return true;
}

bool RedisBackend::WatchPoll() {
    // Listeners above record level (a whole collection) are polled.
    std::vector<std::pair<std::uint64_t, DbPath>> wide;
    {
        std::lock_guard lock(watchMutex_);
        for (auto& [id, w] : watches_)
            if (w.record.empty()) wide.emplace_back(id, w.path);
    }
    for (const auto& [id, path] : wide) {
        DbValue v;
        if (DbStatus st = ReadAt(*watchCmd_, path, &v); !st.ok()) {
            // Not this login's to read: the listener hears nothing.
            if (st.message.find("NOPERM") != std::string::npos) continue;
            return false;
        }
        std::lock_guard lock(watchMutex_);
        auto it = watches_.find(id);
        if (it == watches_.end()) continue;
        WatchEntry& w = it->second;
        if (w.initialized && v == w.last) continue;
        w.initialized = true;
        w.last = std::move(v);
        w.fn(w.last);
    }
    std::vector<std::string> keys;
    for (auto& [key, rec] : records_)
        if (rec.confirmed) keys.push_back(key);
    // A version and its seal: the same version with another seal was lost
    // and written again.
    for (const auto& k : keys)
        if (!watchCmd_->Append({"HMGET", k, "v", "m"})) return false;
    for (const auto& k : keys) {
        Reply r = watchCmd_->Next();
        if (r && r->type == REDIS_REPLY_ERROR && ReplyString(r.get()).rfind("NOPERM", 0) == 0) {
            Deny(k, records_[k]);
            continue;
        }
        if (!ReplyStatus(r, *watchCmd_).ok()) return false;
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) return false;
        std::int64_t v = ReplyInt(r->element[0]);
        std::string seal = ReplyString(r->element[1]);
        RecordState& rec = records_[k];
        if (v == rec.polledVersion && seal != rec.seal) rec.dirty = true;
        rec.polledVersion = v;
        rec.seal = std::move(seal);
        std::lock_guard lock(watchMutex_);
        for (auto& [id, w] : watches_)
            if (w.record == k && (!w.initialized || w.version != v)) rec.dirty = true;
    }
    return true;
}

void RedisBackend::WatchLoop() {
    auto sleepOrWake = [this](int ms) {
        pollfd p{wakeFd_, POLLIN, 0};
        poll(&p, 1, ms);
        std::uint64_t n;
        [[maybe_unused]] auto r = read(wakeFd_, &n, sizeof(n));
    };
    while (true) {
        bool needConnection;
        {
            std::lock_guard lock(watchMutex_);
            if (stop_) break;
            needConnection = !watches_.empty();
        }
        if (!needConnection) {
            if (watchCmd_) WatchDisconnect();
            sleepOrWake(200);
            continue;
        }
        // A new login: every listening connection logs in again, and the
        // listeners read back what they may have missed.
        if (watchCmd_ && watchRelogin_) WatchDisconnect();
        if (!watchCmd_ && !WatchConnect()) {
            WatchDisconnect();
            sleepOrWake(200);
            continue;
        }
        bool failed = false;
        bool subscriberLost = false;
        if (remap_ && watchCmd_->cluster) watchCmd_->cluster->Refresh();
        remap_ = false;
        // Subscriptions to add, move and drop: each record's notices are
        // published on its own shard, so it is subscribed on the node that
        // serves its slot now.
        std::set<std::string> wanted;
        {
            std::lock_guard lock(watchMutex_);
            for (auto& [id, w] : watches_)
                if (!w.record.empty()) wanted.insert(w.record);
            for (const auto& key : addedRecords_) records_[key].dirty = true;
            addedRecords_.clear();
        }
        for (auto it = records_.begin(); it != records_.end();) {
            if (!wanted.count(it->first)) {
                if (it->second.sent)
                    if (auto s = subs_.find(it->second.node); s != subs_.end())
                        s->second->Append({"SUNSUBSCRIBE", it->first});
                it = records_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& key : wanted) {
            auto& rec = records_[key];
            if (rec.denied) continue;
            Node node;
            if (!NoticeNode(key, &node)) {
                subscriberLost = true;
                continue;
            }
            if (rec.sent && rec.node != node) {
                // The slot moved: subscribe where it is served now and read
                // back what was written meanwhile.
                if (auto s = subs_.find(rec.node); s != subs_.end())
                    s->second->Append({"SUNSUBSCRIBE", key});
                rec.Again();
            }
            if (rec.sent) continue;
            Conn* sub = Subscriber(node);
            if (!sub) {
                subscriberLost = true;
                remap_ = true;
                continue;
            }
            sub->Append({"SSUBSCRIBE", key});
            rec.sent = true;
            rec.node = node;
        }
        // A node none of the records is subscribed on any more: closing the
        // connection ends its subscriptions.
        std::set<Node> used;
        for (const auto& [key, rec] : records_)
            if (rec.sent) used.insert(rec.node);
        for (auto it = subs_.begin(); it != subs_.end();)
            it = used.count(it->first) ? std::next(it) : subs_.erase(it);
        std::vector<Node> broken;
        for (auto& [node, sub] : subs_) {
            int doneWriting = 0;
            while (!doneWriting)
                if (redisBufferWrite(sub->c, &doneWriting) == REDIS_ERR) {
                    broken.push_back(node);
                    break;
                }
        }
        for (const auto& node : broken) DropSubscriber(node);
        subscriberLost |= !broken.empty();
        broken.clear();

        // Wait for notices (or a wake-up), then read what arrived.
        auto now = std::chrono::steady_clock::now();
        int timeout = static_cast<int>(std::clamp<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll_ - now).count(), 0L,
            100L));
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
        std::vector<Node> polled;
        for (auto& [node, sub] : subs_) {
            fds.push_back({sub->c->fd, POLLIN, 0});
            polled.push_back(node);
        }
        if (poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout) > 0 &&
            (fds[0].revents & POLLIN)) {
            std::uint64_t n;
            [[maybe_unused]] auto r = read(wakeFd_, &n, sizeof(n));
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Conn& sub = *subs_[polled[i]];
            if ((fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) &&
                redisBufferRead(sub.c) == REDIS_ERR) {
                broken.push_back(polled[i]);
                continue;
            }
            if (!ReadSubscriber(polled[i], sub)) broken.push_back(polled[i]);
        }
        for (const auto& node : broken) DropSubscriber(node);
        subscriberLost |= !broken.empty();

        if (pollSoon_.exchange(false)) nextPoll_ = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() >= nextPoll_) {
            nextPoll_ = std::chrono::steady_clock::now() + settings_.watchPollInterval;
            if (!WatchPoll()) failed = true;
        }
        std::vector<std::string> dirty;
        for (auto& [key, rec] : records_) {
            if (!rec.confirmed || !rec.dirty) continue;
            rec.dirty = false;
            dirty.push_back(key);
        }
        if (!failed && !dirty.empty() && !WatchRefresh(dirty)) failed = true;
        if (failed) {
            WatchDisconnect();
            sleepOrWake(100);
        } else if (subscriberLost) {
            // A node went away or a slot has no owner yet (a failover under
            // way): the other subscriptions go on; these are tried again.
            sleepOrWake(50);
        }
    }
    WatchDisconnect();
}

}  // namespace platform
