#pragma once

// Routing for a Redis Cluster on plain hiredis connections: the key's slot
// (CRC16 of its hash tag), the slot map read with CLUSTER SLOTS, one
// connection per primary, MOVED (the map is read again and the command sent
// to the new owner) and ASK (ASKING, then the command once on the target),
// TRYAGAIN / CLUSTERDOWN / LOADING / MASTERDOWN with bounded back-off, and the
// map read again after a connection fails (a failover promotes a replica).
// One router serves one thread at a time.

#include <hiredis/hiredis.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The cluster slot (0..16383) of a key: the part between the first "{" and the
// next "}" when that is not empty, else the whole key.
std::uint16_t ClusterKeySlot(std::string_view key);

class ClusterRouter {
  public:
    using Endpoint = std::pair<std::string, int>;
    // Opens a logged-in connection (null when the node cannot be reached).
    using Connector = std::function<redisContext*(const Endpoint&)>;

    ClusterRouter(std::vector<Endpoint> seeds, Connector connect,
                  std::chrono::milliseconds retryBudget);
    ~ClusterRouter();
    ClusterRouter(const ClusterRouter&) = delete;
    ClusterRouter& operator=(const ClusterRouter&) = delete;

    enum class Outcome {
        Answered,     // *reply holds the node's answer (maybe an error reply)
        NotSent,      // no node could take it: nothing was written
        AnswerLost,   // sent, then the connection failed: it may have run
    };
    // Sends a command for `key` (empty: any primary) to the slot's owner.
    Outcome Command(const std::vector<std::string>& args, std::string_view key,
                    redisReply** reply);

    // Commands that may run twice (reads, set additions), pipelined on each
    // owner's connection at once; a redirect, a busy node or a lost
    // connection sends the command again alone through Command. Replies in
    // order; each Outcome as for Command. With stopAtFirstFailure a lost
    // connection ends the batch at once (AnswerLost for what it carried, as
    // Command reports it), and once a command sent alone goes unanswered the
    // rest are not sent (NotSent): a node that went away costs at most one
    // retry budget, not one per command.
    std::vector<Outcome> Batch(const std::vector<std::vector<std::string>>& commands,
                               const std::vector<std::string_view>& keys,
                               std::vector<redisReply*>* replies,
                               bool stopAtFirstFailure = false);

    // A primary that answers, for connections of one's own (subscribers);
    // null when none does.
    redisContext* ConnectAny(Endpoint* where);
    // The primary that serves `key` now.
    bool OwnerOf(std::string_view key, Endpoint* owner);
    // Reads the slot map again (after a redirect or a lost connection seen
    // elsewhere); false when no node answered.
    bool Refresh() { return RefreshMap(); }
    // A logged-in connection of one's own to `node` (a subscriber); null when
    // it cannot be reached.
    redisContext* Open(const Endpoint& node) { return connect_(node); }

  private:
    bool RefreshMap();
    redisContext* ConnectionTo(const Endpoint& node);
    void Drop(const Endpoint& node);

    std::vector<Endpoint> seeds_;
    Connector connect_;
    std::chrono::milliseconds retryBudget_;
    std::vector<Endpoint> nodes_;          // primaries in the map
    std::vector<std::int16_t> slotOwner_;  // index into nodes_, -1 none
    std::map<Endpoint, redisContext*> conns_;
};

}  // namespace platform
