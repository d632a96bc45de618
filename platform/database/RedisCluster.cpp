/*
 * Sends Redis commands to the primary that owns each key's slot and follows the cluster as slots
 * move. A key is hashed to a slot, slotOwner_ gives an index into nodes_, and ConnectionTo finds
 * or opens the cached connection for that endpoint. Command handles one command with its redirects
 * and retries; Batch pipelines many and passes those left unanswered to Command. RefreshMap and
 * Drop free cached connections, so a pointer from ConnectionTo must not be used after either has
 * run. The map is first read when a call needs it.
 */
#include "platform/database/RedisCluster.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

constexpr int kSlots = 16384;

// Bitwise CRC-16 with polynomial 0x1021, start value 0 and no reflection, the variant Redis
// Cluster uses for slots. The text "123456789" gives 0x31C3. A different variant would send keys
// to the wrong nodes.
std::uint16_t Crc16(std::string_view data) {
    std::uint16_t crc = 0;
    for (unsigned char byte : data) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

// Tests the reply type as well as the text, so a stored value that happens to begin with "MOVED "
// is not taken for a redirect. A null reply gives false.
bool StartsWith(const redisReply* r, std::string_view word) {
    return r && r->type == REDIS_REPLY_ERROR && std::string_view(r->str, r->len).substr(0, word.size()) == word;
}

// "MOVED 3999 127.0.0.1:6381" -> the endpoint.
bool Target(const redisReply* r, ClusterRouter::Endpoint* out) {
    std::string_view text(r->str, r->len);
    // The address is the last word, so the same parsing serves MOVED and ASK.
    auto space = text.rfind(' ');
    if (space == std::string_view::npos) return false;
    std::string_view addr = text.substr(space + 1);
    // Splits at the last colon, which leaves the colons inside an IPv6 host intact.
    auto colon = addr.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string port(addr.substr(colon + 1));
    int p = std::atoi(port.c_str());
    if (p <= 0 || p > 65535) return false;
    out->first = std::string(addr.substr(0, colon));
    out->second = p;
    return true;
}

// Sends one command and blocks for its reply. Lengths travel beside the pointers, so arguments may
// hold spaces or zero bytes. The caller frees the reply; null means the connection failed.
redisReply* Send(redisContext* c, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    return static_cast<redisReply*>(
        redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
}

}  // namespace

std::uint16_t ClusterKeySlot(std::string_view key) {
    // Keys that share a tag share a slot: "{u1}.a" and "{u1}.b" both hash "u1". "x{}y" has an
    // empty tag and is hashed whole, while "a{{b}}c" hashes "{b", because the first closing brace
    // ends the tag.
    if (auto open = key.find('{'); open != std::string_view::npos) {
        auto close = key.find('}', open + 1);
        if (close != std::string_view::npos && close > open + 1)
            key = key.substr(open + 1, close - open - 1);
    }
    // kSlots is a power of two, so the mask equals a modulo: 0x31C3 & 0x3FFF is slot 12739.
    return static_cast<std::uint16_t>(Crc16(key) & (kSlots - 1));
}

ClusterRouter::ClusterRouter(std::vector<Endpoint> seeds, Connector connect,
                             std::chrono::milliseconds retryBudget)
    : seeds_(std::move(seeds)), connect_(std::move(connect)), retryBudget_(retryBudget) {}

// Frees the cached connections only; those handed out by ConnectAny and Open belong to their
// callers.
ClusterRouter::~ClusterRouter() {
    for (auto& [node, c] : conns_)
        if (c) redisFree(c);
}

// Reuses a cached connection unless hiredis has marked it with an error, which is permanent for
// that context; then it is dropped and opened anew. A failed connect is not cached, so the next
// call tries again.
redisContext* ClusterRouter::ConnectionTo(const Endpoint& node) {
    if (auto it = conns_.find(node); it != conns_.end()) {
        if (it->second && !it->second->err) return it->second;
        Drop(node);
    }
    redisContext* c = connect_(node);
    if (c) conns_[node] = c;
    return c;
}

void ClusterRouter::Drop(const Endpoint& node) {
    auto it = conns_.find(node);
    if (it == conns_.end()) return;
    if (it->second) redisFree(it->second);
    conns_.erase(it);
}

bool ClusterRouter::RefreshMap() {
    // Ask the primaries known so far, then the seeds: any node that answers
    // knows the whole map.
    std::vector<Endpoint> ask = nodes_;
    for (const auto& s : seeds_)
        if (std::find(ask.begin(), ask.end(), s) == ask.end()) ask.push_back(s);
    // Walks a copy of the node list, since nodes_ is replaced inside the loop while the current
    // node is still in use.
    for (const auto& node : ask) {
        redisContext* c = ConnectionTo(node);
        if (!c) continue;
        redisReply* r = Send(c, {"CLUSTER", "SLOTS"});
        if (!r || c->err) {
            if (r) freeReplyObject(r);
            Drop(node);
            continue;
        }
        bool ok = r->type == REDIS_REPLY_ARRAY && r->elements > 0;
        std::vector<Endpoint> nodes;
        // Slots that no range covers stay at -1, which callers read as having no owner.
        std::vector<std::int16_t> owner(kSlots, -1);
        for (size_t i = 0; ok && i < r->elements; ++i) {
            const redisReply* range = r->element[i];
            // Each entry is first slot, last slot, primary, then replicas, which are ignored. One
            // malformed entry rejects the whole reply, and the old map stays until another node
            // answers properly.
            if (range->type != REDIS_REPLY_ARRAY || range->elements < 3 ||
                range->element[2]->type != REDIS_REPLY_ARRAY ||
                range->element[2]->elements < 2) {
                ok = false;
                break;
            }
            const redisReply* primary = range->element[2];
            Endpoint e{std::string(primary->element[0]->str ? primary->element[0]->str : ""),
                       static_cast<int>(primary->element[1]->integer)};
            // A node that does not know its own address: the one we asked.
            if (e.first.empty() || e.first == "?") e.first = node.first;
            // A primary may hold several ranges; looking it up first gives it one index for all of
            // them.
            auto at = std::find(nodes.begin(), nodes.end(), e);
            if (at == nodes.end()) at = nodes.insert(nodes.end(), e);
            auto index = static_cast<std::int16_t>(at - nodes.begin());
            long long from = range->element[0]->integer, to = range->element[1]->integer;
            for (long long s = std::max(0LL, from); s <= to && s < kSlots; ++s)
                owner[static_cast<size_t>(s)] = index;
        }
        freeReplyObject(r);
        if (!ok) continue;
        // Both members change together because slotOwner_ holds positions in nodes_. Replacing
        // just one would point slots at the wrong primaries.
        nodes_ = std::move(nodes);
        slotOwner_ = std::move(owner);
        // Connections to nodes that serve no slot any more (old primaries).
        for (auto it = conns_.begin(); it != conns_.end();) {
            // This can also close the connection that just answered, when a seed is listed under
            // another address or is a replica.
            if (std::find(nodes_.begin(), nodes_.end(), it->first) == nodes_.end()) {
                if (it->second) redisFree(it->second);
                it = conns_.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }
    return false;
}

bool ClusterRouter::OwnerOf(std::string_view key, Endpoint* owner) {
    // Reads the map only when there is none yet; otherwise the answer comes from the cached map
    // without asking a node.
    if (slotOwner_.empty() && !RefreshMap()) return false;
    std::int16_t index = slotOwner_[ClusterKeySlot(key)];
    if (index < 0) return false;
    *owner = nodes_[static_cast<size_t>(index)];
    return true;
}

redisContext* ClusterRouter::ConnectAny(Endpoint* where) {
    // A failed read is ignored here, since the seeds can still be tried.
    if (slotOwner_.empty()) RefreshMap();
    std::vector<Endpoint> ask = nodes_;
    for (const auto& s : seeds_)
        if (std::find(ask.begin(), ask.end(), s) == ask.end()) ask.push_back(s);
    for (const auto& node : ask)
        if (redisContext* c = connect_(node)) {
            if (where) *where = node;
            return c;
        }
    return nullptr;
}

std::vector<ClusterRouter::Outcome> ClusterRouter::Batch(
    const std::vector<std::vector<std::string>>& commands,
    const std::vector<std::string_view>& keys, std::vector<redisReply*>* replies,
    bool stopAtFirstFailure) {
    // keys must run parallel to commands, one per command. Replies that are set belong to the
    // caller; the others stay null.
    const std::size_t n = commands.size();
    replies->assign(n, nullptr);
    std::vector<Outcome> outcomes(n, Outcome::NotSent);
    std::vector<bool> done(n, false);
    bool failed = false;
    if (!slotOwner_.empty() || RefreshMap()) {
        std::map<std::int16_t, std::vector<std::size_t>> byNode;
        for (std::size_t i = 0; i < n; ++i) {
            // An empty key goes to the first primary in the map. Commands without an owner are
            // left out here and reach Command in the last loop.
            std::int16_t index = keys[i].empty() ? 0 : slotOwner_[ClusterKeySlot(keys[i])];
            if (index >= 0 && !nodes_.empty()) byNode[index].push_back(i);
        }
        // Every node's commands are written first, then the replies read, so
        // the nodes work at once.
        std::vector<std::pair<Endpoint, const std::vector<std::size_t>*>> sent;
        for (const auto& [index, members] : byNode) {
            const Endpoint node = nodes_[static_cast<std::size_t>(index)];
            redisContext* c = ConnectionTo(node);
            // Nothing was written for these, so they remain unsent and go through Command later.
            if (!c) continue;
            bool ok = true;
            for (std::size_t i : members) {
                std::vector<const char*> argv;
                std::vector<size_t> lens;
                for (const auto& a : commands[i]) {
                    argv.push_back(a.data());
                    lens.push_back(a.size());
                }
                // This only fills the connection's output buffer; the loop on redisBufferWrite
                // below empties it to the socket without waiting for replies.
                if (redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(),
                                           lens.data()) != REDIS_OK) {
                    ok = false;
                    break;
                }
            }
            int written = 0;
            while (ok && !written)
                if (redisBufferWrite(c, &written) != REDIS_OK) ok = false;
            if (ok) {
                sent.emplace_back(node, &members);
            } else {
                Drop(node);  // these go alone (the map is read again there)
                if (stopAtFirstFailure) {
                    // Maybe written in part: they may have run.
                    for (std::size_t i : members) outcomes[i] = Outcome::AnswerLost;
                    failed = true;
                }
            }
        }
        for (const auto& [node, members] : sent) {
            // The connection is still cached: endpoints in nodes_ are distinct, and no map refresh
            // happens between writing and reading, which would free connections with replies
            // pending.
            redisContext* c = conns_[node];
            bool ok = true;
            // Replies arrive in the order the commands were appended, so the k-th one belongs to
            // members[k]. A refused command must still have its reply consumed, or the later ones
            // would shift.
            for (std::size_t k = 0; ok && k < members->size(); ++k) {
                void* raw = nullptr;
                if (redisGetReply(c, &raw) != REDIS_OK || !raw) {
                    ok = false;
                    if (stopAtFirstFailure) {
                        // Sent and the connection lost: as Command reports it.
                        for (std::size_t rest = k; rest < members->size(); ++rest)
                            outcomes[(*members)[rest]] = Outcome::AnswerLost;
                        failed = true;
                    }
                    break;
                }
                auto* r = static_cast<redisReply*>(raw);
                // Redirects and busy nodes: the command goes again alone.
                if (StartsWith(r, "MOVED ") || StartsWith(r, "ASK ") || StartsWith(r, "TRYAGAIN") ||
                    StartsWith(r, "CLUSTERDOWN") || StartsWith(r, "LOADING") ||
                    StartsWith(r, "MASTERDOWN")) {
                    freeReplyObject(r);
                    continue;
                }
                const std::size_t i = (*members)[k];
                (*replies)[i] = r;
                outcomes[i] = Outcome::Answered;
                done[i] = true;
            }
            // Replies already taken stay valid. Without stopAtFirstFailure the remaining commands
            // are sent again below, so they may run twice.
            if (!ok) Drop(node);
        }
    }
    // A primary gone: once a replica took over, the map says so.
    if (failed) RefreshMap();
    for (std::size_t i = 0; i < n; ++i) {
        if (done[i]) continue;
        if (failed && stopAtFirstFailure) continue;  // as it stands
        outcomes[i] = Command(commands[i], keys[i], &(*replies)[i]);
        // Matters only with stopAtFirstFailure: with five commands left and the second unanswered,
        // the last three stay NotSent.
        failed = failed || outcomes[i] != Outcome::Answered;
    }
    return outcomes;
}

ClusterRouter::Outcome ClusterRouter::Command(const std::vector<std::string>& args,
                                              std::string_view key, redisReply** reply) {
    *reply = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + retryBudget_;
    const std::uint16_t slot = ClusterKeySlot(key);
    std::optional<Endpoint> ask;
    int backoff = 0;
    auto wait = [&] {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Waits run 5, 10, 20, 40, 80 and then 160 ms each. The deadline is checked before
        // sleeping, so the last wait may end after it.
        int ms = std::min(5 << std::min(backoff, 5), 200);
        ++backoff;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    };
    while (true) {
        if (slotOwner_.empty() && !RefreshMap()) {
            if (!wait()) return Outcome::NotSent;
            continue;
        }
        Endpoint node;
        if (ask) {
            node = *ask;
        } else {
            // A keyless command skips the slot lookup, so it is not held up when slot 0 has no
            // owner.
            std::int16_t index = key.empty() ? 0 : slotOwner_[slot];
            if (index < 0 || nodes_.empty()) {
                // The slot has no owner right now (failover under way).
                RefreshMap();
                if (!wait()) return Outcome::NotSent;
                continue;
            }
            node = nodes_[static_cast<size_t>(index)];
        }
        redisContext* c = ConnectionTo(node);
        if (!c) {
            // The owner is gone: once a replica took over, the map says so.
            ask.reset();
            RefreshMap();
            if (!wait()) return Outcome::NotSent;
            continue;
        }
        if (ask) {
            // ASKING applies just to the next command on the same connection, so nothing may be
            // sent between it and the command.
            redisReply* r = Send(c, {"ASKING"});
            bool ok = r && !c->err && r->type != REDIS_REPLY_ERROR;
            if (r) freeReplyObject(r);
            if (!ok) {
                Drop(node);
                ask.reset();
                if (!wait()) return Outcome::NotSent;
                continue;
            }
        }
        redisReply* r = Send(c, args);
        const bool asked = ask.has_value();
        // The redirect is used once; an ASK leaves the map alone because the slot has not finished
        // moving.
        ask.reset();
        if (!r || c->err) {
            if (r) freeReplyObject(r);
            Drop(node);
            RefreshMap();
            // Not retried: the node may have run the command before the connection failed, and a
            // repeat could apply a write twice.
            return Outcome::AnswerLost;
        }
        if (StartsWith(r, "MOVED ")) {
            Endpoint to;
            bool parsed = Target(r, &to);
            freeReplyObject(r);
            // When no node gives a map, only this slot is corrected from the redirect. A new
            // endpoint is appended, so the indices already in slotOwner_ stay right.
            if (!RefreshMap() && parsed) {
                auto at = std::find(nodes_.begin(), nodes_.end(), to);
                if (at == nodes_.end()) at = nodes_.insert(nodes_.end(), to);
                slotOwner_[slot] = static_cast<std::int16_t>(at - nodes_.begin());
            }
            // Retries at once without back-off, as the new owner is normally known; the deadline
            // ends a chain of redirects. A node that answers MOVED has not run the command, hence
            // NotSent.
            if (std::chrono::steady_clock::now() >= deadline) return Outcome::NotSent;
            continue;
        }
        // A second ASK straight after an ASKING, or one whose address cannot be read, is returned
        // to the caller as the answer.
        if (StartsWith(r, "ASK ") && !asked) {
            Endpoint to;
            bool parsed = Target(r, &to);
            if (parsed) {
                freeReplyObject(r);
                ask = to;
                continue;
            }
        }
        if (StartsWith(r, "TRYAGAIN") || StartsWith(r, "CLUSTERDOWN") || StartsWith(r, "LOADING") ||
            StartsWith(r, "MASTERDOWN")) {
            if (StartsWith(r, "CLUSTERDOWN")) RefreshMap();
            // Once the budget is spent, the node's error itself is returned as Answered, so
            // callers must check the reply type.
            if (std::chrono::steady_clock::now() < deadline) {
                freeReplyObject(r);
                wait();
                continue;
            }
        }
        *reply = r;
        return Outcome::Answered;
    }
}

}  // namespace platform
