// The Redis backend on a three-primary, three-replica cluster: slots, the
// address form, a primary killed while clients write and listen, and a slot
// moved under load.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/database/RedisAccessControl.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/RedisCluster.h"
#include "platform/database/SharedRecordService.h"
#include "platform/database/TestRedisCluster.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// For paths known to be valid: a path that does not parse would leave an empty result to
// dereference.
DbPath P(const std::string& s) {
    return *DbPath::Parse(s, false, nullptr);
}

// A slot is the CRC16 of the key modulo 16384. The check value 0x31C3 is 12739, below 16384, so it
// is the slot unchanged. With a tag in braces only the tag is hashed, which is why "{foo}.bar"
// lands where "foo" does.
TEST(ClusterSlots, FollowTheClusterHashAndHashTags) {
    struct Case {
        const char* key;
        std::uint16_t slot;
    } cases[] = {
        {"123456789", 12739},  // the CRC16 check value 0x31C3
        {"foo", 12182},
        {"{foo}.bar", 12182},
        {"x{foo}y{bar}", 12182},  // the first tag only
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ClusterKeySlot(c.key), c.slot) << c.key;
    // An empty tag hashes the whole key.
    EXPECT_EQ(ClusterKeySlot("a{}b"), ClusterKeySlot(std::string("a{}b")));
    // Hashing the empty tag would give 0, the slot of the empty key, and would put every key with
    // empty braces on that one slot.
    EXPECT_NE(ClusterKeySlot("a{}b"), ClusterKeySlot(""));
    // A record and its history share a slot.
    EXPECT_EQ(ClusterKeySlot("game:{production/games/7}"),
              ClusterKeySlot("game:{production/games/7}:h"));
}

TEST(ClusterSlots, AddressesNameEverySeed) {
    std::string error;
    // The last seed has no port and must get the default 6379. The first seed also fills the host
    // field.
    auto s = RedisSettings::FromUrl("redis+cluster://game:pw@10.0.0.1:7000,10.0.0.2:7001,h3", &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->clusterNodes.size(), 3u);
    EXPECT_EQ(s->clusterNodes[1], (std::pair<std::string, int>{"10.0.0.2", 7001}));
    EXPECT_EQ(s->clusterNodes[2].second, 6379);
    EXPECT_EQ(s->user, "game");
    EXPECT_EQ(s->password, "pw");
    EXPECT_EQ(s->host, "10.0.0.1");
    // The description must not contain the password.
    EXPECT_EQ(s->Describe().find("pw"), std::string::npos);
    // In turn: port zero, an empty entry between two commas, a port that is no number, and an
    // unknown scheme. One bad seed refuses the whole address.
    for (const char* bad : {"redis+cluster://a:1,b:0", "redis+cluster://a:1,,b:2",
                            "redis+cluster://a:x", "rediscluster://a:1"})
        EXPECT_FALSE(RedisSettings::FromUrl(bad, &error)) << bad;
    EXPECT_TRUE(RedisSettings::FromUrl("redis://a:1", &error)->clusterNodes.empty());
}

// The primaries of the cluster as CLUSTER NODES reports them: port -> slot
// ranges.
std::map<int, std::vector<std::pair<int, int>>> Primaries(TestRedisCluster& c, int askNode) {
    // A port gets an entry only with its first slot range, so a primary that serves no slots does
    // not appear.
    std::map<int, std::vector<std::pair<int, int>>> out;
    std::istringstream in(c.Cli(askNode, "CLUSTER NODES"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string id, addr, flags, master, ping, pong, epoch, link;
        f >> id >> addr >> flags >> master >> ping >> pong >> epoch >> link;
        // The flags are a comma-separated list such as "myself,master", hence the search. A
        // primary marked "fail" or only suspected, "fail?", is left out, so the slots of a dead
        // one have no owner until a replica takes over.
        if (flags.find("master") == std::string::npos || flags.find("fail") != std::string::npos)
            continue;
        int port = std::atoi(addr.substr(addr.find(':') + 1).c_str());
        std::string range;
        while (f >> range) {
            // Bracketed entries describe a slot being moved in or out, not one the node owns.
            if (range[0] == '[') continue;
            auto dash = range.find('-');
            int a = std::atoi(range.c_str());
            // "5461-10922" gives the pair 5461 and 10922; a single slot such as "42" gives 42
            // twice.
            int b = dash == std::string::npos ? a : std::atoi(range.c_str() + dash + 1);
            out[port].emplace_back(a, b);
        }
    }
    return out;
}

// The answer is the view of askNode, which may lag behind other nodes just after a change. Zero
// means that this node knows no working primary for the slot.
int OwnerPort(TestRedisCluster& c, int askNode, std::uint16_t slot) {
    for (const auto& [port, ranges] : Primaries(c, askNode))
        for (auto [a, b] : ranges)
            if (slot >= a && slot <= b) return port;
    return 0;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// How many clients of one node listen to a sharded channel.
int ShardSubscribers(TestRedisCluster& c, int node, const std::string& channel) {
    // The reply is the channel name followed by its count, each on a line, so the last line that
    // is not blank holds the number. Without any output the result is 0.
    std::istringstream out(c.Cli(node, "PUBSUB SHARDNUMSUB '" + channel + "'"));
    std::string line, last;
    while (std::getline(out, line))
        if (!Trim(line).empty()) last = Trim(line);
    return std::atoi(last.c_str());
}

// The short connect and command timeouts make a dead node show quickly, while the retry budget
// leaves a call time to find the slot's new owner. Without that budget a failover or a moving slot
// could surface as errors.
RedisSettings GameSettings(TestRedisCluster& c, const std::string& prefix) {
    RedisSettings s = *RedisSettings::FromUrl(c.Url(), nullptr);
    s.user = "matcher";
    s.password = c.MatcherPassword();
    s.keyPrefix = prefix;
    s.connectTimeout = 300ms;
    s.commandTimeout = 1000ms;
    s.watchPollInterval = 200ms;
    s.historyLength = 2000;
    s.clusterRetryBudget = 15s;
    return s;
}

// One writer appends its sequence numbers to its own record, one at a time,
// and listens to it; the record's list is the set of stored writes.
struct Writer {
    // The writer thread and the watch callback both hold a plain pointer to this object, so it
    // must keep its address and outlive them. The mutex guards the four collections below.
    std::string record;
    std::shared_ptr<RedisBackend> db;
    std::mutex m;
    // Number and time of the answer, in ascending order of the numbers, since one thread sends
    // them one by one.
    std::vector<std::pair<long long, std::chrono::steady_clock::time_point>> acked;
    std::map<long long, std::chrono::steady_clock::time_point> sent;  // when each write began
    std::vector<long long> failed;
    std::vector<long long> heard;  // the last entry of each version heard
    std::thread thread;
};

}  // namespace

TEST(ClusterFailover, ClientsCarryOnAfterAPrimaryIsKilled) {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    if (!cluster) GTEST_SKIP() << "the Redis cluster could not be started";
    const std::string prefix = "game:fo:";
    const RedisSettings settings = GameSettings(*cluster, prefix);
    constexpr int kWriters = 8;
    std::vector<std::unique_ptr<Writer>> writers;
    std::atomic<bool> stop{false};
    for (int i = 0; i < kWriters; ++i) {
        auto w = std::make_unique<Writer>();
        w->record = "fo/w" + std::to_string(i) + "/log";
        w->db = std::make_shared<RedisBackend>(settings);
        Writer* wp = w.get();
        // The last list entry identifies the version, because each write appends exactly one
        // number. A record that is still empty is no version and is skipped.
        w->db->Watch(P(w->record), [wp](const DbValue& stored) {
            DbValue v = stored.ReadForm();
            if (!v.IsList() || v.AsList().empty()) return;
            std::lock_guard lock(wp->m);
            wp->heard.push_back(v.AsList().back().AsInt());
        });
        writers.push_back(std::move(w));
    }
    for (auto& w : writers) {
        Writer* wp = w.get();
        wp->thread = std::thread([wp, &stop] {
            // Numbers start at 1, which leaves 0 free to mean "none acknowledged" further down.
            for (long long n = 1; !stop; ++n) {
                {
                    // Taken before the call, so the time is never later than the actual sending;
                    // the check on lost writes compares it with the moment of the kill.
                    std::lock_guard lock(wp->m);
                    wp->sent[n] = std::chrono::steady_clock::now();
                }
                DbValue out;
                // The function works only from the stored value and n. Run again on a fresh value,
                // it still appends n just once: 1,2,3 becomes 1,2,3,4 for n = 4.
                DbStatus st = wp->db->Transact(
                    P(wp->record),
                    [n](const DbValue& stored) -> std::optional<DbValue> {
                        DbValue cur = stored.ReadForm();
                        DbValue::List l;
                        if (cur.IsList()) l = cur.AsList();
                        l.emplace_back(n);
                        return DbValue(std::move(l));
                    },
                    &out);
                {
                    std::lock_guard lock(wp->m);
                    if (st.ok())
                        wp->acked.emplace_back(n, std::chrono::steady_clock::now());
                    else
                        wp->failed.push_back(n);
                }
                if (n % 8 == 0) std::this_thread::sleep_for(2ms);
            }
        });
    }
    // A failed ASSERT returns from the test at once, and destroying a thread that is still
    // joinable ends the process. Declared after stop and writers, this is destroyed before them,
    // so the threads are joined while both still exist.
    struct Join {
        std::atomic<bool>& stop;
        std::vector<std::unique_ptr<Writer>>& writers;
        ~Join() {
            stop = true;
            for (auto& w : writers)
                if (w->thread.joinable()) w->thread.join();
        }
    } join{stop, writers};
    std::this_thread::sleep_for(400ms);
    // Kill the primary that holds the first writer's record.
    const std::uint16_t slot = ClusterKeySlot(prefix + "{" + writers[0]->record + "}");
    const int victimPort = OwnerPort(*cluster, 0, slot);
    ASSERT_NE(victimPort, 0);
    // The nodes' ports are consecutive, so the distance from the first port is the node's index.
    const int victim = victimPort - cluster->Port(0);
    // Some node other than the victim, as a dead one cannot be asked; the modulo wraps from the
    // last node to the first.
    const int witness = (victim + 1) % TestRedisCluster::kNodes;
    // The bound on lost writes below holds for a primary whose replica streams its writes;
    // on a busy machine the replica may still be (re)synchronising and hold none of them.
    // So the kill waits until the replica has applied what the primary held a moment ago.
    auto field = [&](int node, const std::string& name) {
        // Returns what follows the name on its line of the replication report, or an empty string,
        // which atoll then reads as 0.
        std::istringstream in(cluster->Cli(node, "INFO replication"));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(name, 0) == 0) return Trim(line.substr(name.size()));
        return std::string();
    };
    // The line lists its values as ip=...,port=...,state=...; the 5 added below skips "port=".
    const std::string replicaLine = field(victim, "slave0:");
    const auto portAt = replicaLine.find("port=");
    ASSERT_NE(portAt, std::string::npos) << "the primary " << victimPort << " has no replica";
    const int replica = std::atoi(replicaLine.c_str() + portAt + 5) - cluster->Port(0);
    // Read once, as a fixed mark. The writers keep running, and chasing the primary's current
    // offset might never end.
    const long long held = std::atoll(field(victim, "master_repl_offset:").c_str());
    long long applied = -1;
    for (const auto until = std::chrono::steady_clock::now() + 20s;
         (applied = std::atoll(field(replica, "slave_repl_offset:").c_str())) < held &&
         std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    ASSERT_GE(applied, held) << "the replica " << cluster->Port(replica) << " is not in step";
    std::printf("replica %d applied %lld (primary held %lld)\n", cluster->Port(replica), applied, held);
    cluster->Kill(victim);
    // Taken after the kill has returned, so a write begun later than this cannot have been
    // answered by the old primary.
    const auto killedAt = std::chrono::steady_clock::now();  // the node is gone
    // Wait until a replica serves the slot.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    int newOwner = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // The witness must name a new owner and also report the whole cluster as working. Until
        // the promotion this gives the old port or, once that node is marked as failing, 0.
        newOwner = OwnerPort(*cluster, witness, slot);
        if (newOwner != 0 && newOwner != victimPort &&
            cluster->Cli(witness, "CLUSTER INFO").find("cluster_state:ok") != std::string::npos)
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(newOwner, victimPort);
    ASSERT_NE(newOwner, 0) << "no replica took over";
    const auto promotedAt = std::chrono::steady_clock::now();
    std::printf("killed %d, promoted %d after %lld ms\n", victimPort, newOwner,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           promotedAt - killedAt)
                                           .count()));
    std::fflush(stdout);
    // Every client writes on after the promotion, without a restart.
    auto enoughAfter = [&] {
        // Each writer needs 20 acknowledged writes dated after the promotion, not 20 between them,
        // so a single stuck client fails the test. The comparison adds 1 for each such write.
        for (auto& w : writers) {
            std::lock_guard lock(w->m);
            int after = 0;
            for (auto& [n, t] : w->acked) after += t > promotedAt;
            if (after < 20) return false;
        }
        return true;
    };
    deadline = std::chrono::steady_clock::now() + 20s;
    while (!enoughAfter() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // The threads are joined before anything is compared: from here on the records and the
    // acknowledged lists no longer change.
    stop = true;
    for (auto& w : writers) w->thread.join();
    ASSERT_TRUE(enoughAfter()) << "a client did not carry on after the failover";
    // The listener of the failed shard's record subscribes again on the
    // promoted replica (its watch thread may still be on its way there when
    // the writers have carried on).
    const std::string channel = prefix + "{" + writers[0]->record + "}";
    // Exactly one is expected, as a single backend watches this record. A second would mean that
    // the client had subscribed twice.
    int subscribers = 0;
    deadline = std::chrono::steady_clock::now() + 15s;
    while ((subscribers = ShardSubscribers(*cluster, newOwner - cluster->Port(0), channel)) != 1 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(subscribers, 1);

    RedisBackend reader(settings);
    int lost = 0, lostOnVictim = 0;
    for (auto& w : writers) {
        DbValue stored;
        ASSERT_TRUE(reader.Read(P(w->record), &stored).ok());
        std::set<long long> present;
        const DbValue list = stored.ReadForm();
        for (const auto& v : list.AsList()) present.insert(v.AsInt());
        // Listeners: everything heard after the promotion arrives in order. The
        // wait sleeps without the lock, which the listener needs to record.
        const auto heardDeadline = std::chrono::steady_clock::now() + 15s;
        // The listener may trail the writer, so the comparison waits until it has heard the last
        // acknowledged number.
        const long long last = w->acked.empty() ? 0 : w->acked.back().first;
        auto heardLast = [&] {
            std::lock_guard lock(w->m);
            return !w->heard.empty() && w->heard.back() == last;
        };
        while (!heardLast() && std::chrono::steady_clock::now() < heardDeadline)
            std::this_thread::sleep_for(10ms);
        std::lock_guard lock(w->m);
        std::printf("%s: %zu acked, %zu failed, %zu stored (last %lld), heard %zu, owner %d\n",
                    w->record.c_str(), w->acked.size(), w->failed.size(), present.size(),
                    present.empty() ? 0LL : *present.rbegin(), w->heard.size(),
                    OwnerPort(*cluster, witness, ClusterKeySlot(prefix + "{" + w->record + "}")));
        // A write reported as failed must not be in the record: the client may not answer with an
        // error while the write was stored after all.
        for (long long n : w->failed) EXPECT_FALSE(present.count(n)) << w->record << " #" << n;
        for (auto& [n, t] : w->acked) {
            if (present.count(n)) continue;
            ++lost;
            // Ownership is asked from the witness after the failover, so a record of the failed
            // shard now belongs to newOwner.
            lostOnVictim += OwnerPort(*cluster, witness,
                                      ClusterKeySlot(prefix + "{" + w->record + "}")) == newOwner;
            // Only a write sent before the primary died can be lost: its answer
            // may still have come, and been counted, after the kill.
            EXPECT_LT(w->sent[n], killedAt) << w->record << " #" << n << " lost after the kill";
            EXPECT_LT(t, promotedAt) << w->record << " #" << n << " lost after the promotion";
        }
        // The first number acknowledged after the promotion. If 26 is the first of 40, the
        // listener must have heard exactly 26 to 40, without a gap, a repeat or a swap. Earlier
        // versions are not compared, since the kill may have cost some of them.
        long long firstAfter = 0;
        for (auto& [n, t] : w->acked)
            if (t > promotedAt) {
                firstAfter = n;
                break;
            }
        std::vector<long long> after;
        for (long long h : w->heard)
            if (h >= firstAfter) after.push_back(h);
        std::vector<long long> expected;
        for (auto& [n, t] : w->acked)
            if (n >= firstAfter) expected.push_back(n);
        EXPECT_EQ(after, expected) << w->record;
    }
    std::printf("failover: %d acknowledged writes lost (%d on the failed shard)\n", lost,
                lostOnVictim);
    // Replication is asynchronous: at most the write in flight on each client
    // when its primary died.
    EXPECT_LE(lost, kWriters);
    if (lost > kWriters)  // what the failed shard's nodes saw
        for (int node : {victim, replica}) {
            std::printf("---- %d\n", cluster->Port(node));
            // The child process writes to the same output directly, so the buffered heading has to
            // go out first.
            std::fflush(stdout);
            const auto log = cluster->Folder() / ("node-" + std::to_string(cluster->Port(node))) / "redis.log";
            [[maybe_unused]] int rc = std::system(("tail -30 '" + log.string() + "'").c_str());
        }
}

// A player's grant is on every node, replicas too: after its game's primary
// is killed, the promoted replica lets the player (and only the player) write on.
TEST(ClusterFailover, GrantsHoldOnAPromotedReplica) {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    if (!cluster) GTEST_SKIP() << "the Redis cluster could not be started";
    // Every node up (an earlier failover leaves one down), each primary with its replica.
    cluster->Stop();
    // The start must succeed, since the node count and the takeover below both rely on a complete
    // cluster.
    ASSERT_TRUE(cluster->Start());
    const std::string prefix = "game:fa:";
    const RedisSettings service = GameSettings(*cluster, prefix);
    RedisAccessControl access(service);
    // The players' game writes go to the shared records' writer.
    RedisSettings writerLogin = service;
    // The writer uses a login of its own and must be running before the first player write, which
    // depends on it.
    writerLogin.user = "accounts";
    writerLogin.password = cluster->AccountsPassword();
    SharedRecordService writer(std::make_shared<RedisBackend>(writerLogin),
                               std::make_shared<RedisAccessControl>(writerLogin));
    writer.Start();
    // The first player gets the grant, the second never does and serves as the counter-check.
    DbLogin a, c;
    ASSERT_TRUE(access.CreatePlayerLogin("fa1", &a).ok());
    ASSERT_TRUE(access.CreatePlayerLogin("fa2", &c).ok());
    ASSERT_TRUE(access.Grant("fa1", {"games/gfa", "alives/gfa"}).ok());
    // Grants have to reach the replicas as well: a promoted replica decides by its own list of
    // users, and one left out would refuse the player.
    EXPECT_EQ(access.Nodes().size(), static_cast<std::size_t>(TestRedisCluster::kNodes));
    // Opens a new connection with the player's login each time, so the write after the failover is
    // judged by the new primary and not by an earlier session.
    auto write = [&](const DbLogin& login, long long n) {
        RedisSettings s = service;
        s.user = login.user;
        s.password = login.password;
        RedisBackend db(s);
        DbValue out;
        return db.Transact(*DbPath::Parse("production/games/gfa/n", false, nullptr),
                           [n](const DbValue&) { return std::optional<DbValue>(DbValue(n)); }, &out);
    };
    {
        // Shows that the grant works before the kill; otherwise a refusal afterwards could not be
        // blamed on the failover.
        DbStatus st = write(a, 1);
        ASSERT_TRUE(st.ok()) << st.message;
    }
    // The record is production/games/gfa and n is a field inside it, so the slot comes from the
    // record's path alone.
    const std::uint16_t slot = ClusterKeySlot(prefix + "{production/games/gfa}");
    const int victimPort = OwnerPort(*cluster, 0, slot);
    ASSERT_NE(victimPort, 0);
    const int victim = victimPort - cluster->Port(0);
    const int witness = (victim + 1) % TestRedisCluster::kNodes;
    cluster->Kill(victim);
    int owner = 0;
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
        owner = OwnerPort(*cluster, witness, slot);
        if (owner != 0 && owner != victimPort &&
            cluster->Cli(witness, "CLUSTER INFO").find("cluster_state:ok") != std::string::npos)
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(owner != 0 && owner != victimPort) << "no replica took over";
    EXPECT_TRUE(write(a, 2).ok());
    // A promoted replica that let everyone in would pass the check above, so the player without a
    // grant has to be refused too.
    EXPECT_FALSE(write(c, 3).ok());
    // The cluster whole again for the tests after this one.
    cluster->Stop();
    EXPECT_TRUE(cluster->Start());
}

TEST(ClusterResharding, MovingASlotUnderLoadReachesNoCaller) {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    if (!cluster) GTEST_SKIP() << "the Redis cluster could not be started";
    const std::string prefix = "game:rs:";
    const RedisSettings settings = GameSettings(*cluster, prefix);
    const std::string record = "rs/moving/rec";
    const std::string key = prefix + "{" + record + "}";
    const std::uint16_t slot = ClusterKeySlot(key);
    // Find a live node for each role.
    int from = -1, to = -1;
    // An earlier test may have left a node down, so the search goes on until a node that answers
    // also knows the slot's owner.
    for (int i = 0; i < TestRedisCluster::kNodes && from < 0; ++i)
        if (cluster->Cli(i, "PING").find("PONG") != std::string::npos) {
            int port = OwnerPort(*cluster, i, slot);
            if (port) from = port - cluster->Port(0);
        }
    ASSERT_GE(from, 0);
    // Any other primary will do as the target; the loop keeps the last one in port order.
    for (const auto& [port, ranges] : Primaries(*cluster, from))
        if (port != cluster->Port(from)) to = port - cluster->Port(0);
    ASSERT_GE(to, 0);

    // A listener of the record: its subscription sits on the slot's owner
    // and follows the slot; every version reaches it in order.
    RedisBackend listening(settings);
    std::mutex heardMutex;
    std::vector<long long> heardTotals;
    // Each write adds 1 to one of four counters, so their sum numbers the versions: n0 = 3 and n1
    // = 2 make version 5.
    listening.Watch(P(record), [&](const DbValue& v) {
        long long total = 0;
        for (const auto& [k, n] : v.AsMap()) total += n.AsInt();
        std::lock_guard lock(heardMutex);
        heardTotals.push_back(total);
    });
    auto subscribers = [&](int node) { return ShardSubscribers(*cluster, node, key); };
    // The subscription has moved only when it exists on this node and is gone from the other one.
    // Both are polled, because the client follows the slot in its own time.
    auto subscribedOn = [&](int node) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            if (subscribers(node) == 1 && subscribers(node == from ? to : from) == 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    // The writers start only after this, so the listener is in place for the first version.
    EXPECT_TRUE(subscribedOn(from));

    std::atomic<bool> stop{false};
    std::atomic<int> errors{0}, writes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            RedisBackend db(settings);
            while (!stop) {
                // Each thread counts in a field of its own, but all four fields belong to the one
                // record, so every write and read meets the moving slot.
                DbStatus st = db.Transact(
                    P(record + "/n" + std::to_string(t)),
                    [](const DbValue& cur) -> std::optional<DbValue> {
                        return DbValue(cur.AsInt(0) + 1);
                    },
                    nullptr);
                DbValue v;
                DbStatus rs = db.Read(P(record), &v);
                if (!st.ok() || !rs.ok()) {
                    ++errors;
                    std::fprintf(stderr, "resharding: %s %s\n", st.message.c_str(),
                                 rs.message.c_str());
                }
                // Counts finished rounds. As long as no write fails, this equals the sum of the
                // stored counters, which is checked at the end.
                ++writes;
            }
        });
    struct Join {
        std::atomic<bool>& stop;
        std::vector<std::thread>& threads;
        ~Join() {
            stop = true;
            for (auto& t : threads)
                if (t.joinable()) t.join();
        }
    } join{stop, threads};
    while (writes < 50) std::this_thread::sleep_for(5ms);
    const std::string fromId = Trim(cluster->Cli(from, "CLUSTER MYID"));
    const std::string toId = Trim(cluster->Cli(to, "CLUSTER MYID"));
    const std::string s = std::to_string(slot);
    // The target has to be importing before the source starts migrating. The other way round, the
    // source would send clients with ASK to a node that still turns them away.
    EXPECT_EQ(Trim(cluster->Cli(to, "CLUSTER SETSLOT " + s + " IMPORTING " + fromId)), "OK");
    EXPECT_EQ(Trim(cluster->Cli(from, "CLUSTER SETSLOT " + s + " MIGRATING " + toId)), "OK");
    std::this_thread::sleep_for(100ms);  // writes meet ASK while the keys move
    // Each round moves at most 100 keys, and writes may still touch the slot meanwhile, so it
    // repeats until the source lists none. The limit of 50 keeps a failing move from looping
    // forever.
    for (int round = 0; round < 50; ++round) {
        std::istringstream keys(cluster->Cli(from, "CLUSTER GETKEYSINSLOT " + s + " 100"));
        std::string k, list;
        while (std::getline(keys, k))
            if (!Trim(k).empty()) list += " '" + Trim(k) + "'";
        if (list.empty()) break;
        // The empty key argument is what MIGRATE demands when the keys follow after KEYS. The 0 is
        // the database and 5000 the timeout in milliseconds; AUTH2 logs the source in at the
        // target.
        std::string reply = cluster->Cli(
            from, "MIGRATE 127.0.0.1 " + std::to_string(cluster->Port(to)) + " '' 0 5000 AUTH2 admin " +
                      cluster->AdminPassword() + " KEYS" + list);
        EXPECT_EQ(Trim(reply), "OK");
    }
    // The target learns of its ownership first. If the source gave the slot up earlier, the two
    // could redirect clients back and forth, with neither serving the slot.
    for (int n : {to, from}) cluster->Cli(n, "CLUSTER SETSLOT " + s + " NODE " + toId);
    for (int n = 0; n < TestRedisCluster::kNodes; ++n)
        if (n != to && n != from) cluster->Cli(n, "CLUSTER SETSLOT " + s + " NODE " + toId);
    // Another 50 rounds after the move show that clients also work against the new owner, not only
    // during the transfer.
    const int before = writes;
    while (writes < before + 50) std::this_thread::sleep_for(5ms);
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(OwnerPort(*cluster, from, slot), cluster->Port(to));
    RedisBackend db(settings);
    DbValue v;
    ASSERT_TRUE(db.Read(P(record), &v).ok());
    long long total = 0;
    for (const auto& [k, n] : v.AsMap()) total += n.AsInt();
    // A lost increment would make the sum smaller than the rounds, one applied twice would make it
    // larger.
    EXPECT_EQ(total, writes.load());
    EXPECT_TRUE(subscribedOn(to)) << "the subscription did not follow the slot";
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
        std::lock_guard lock(heardMutex);
        if (!heardTotals.empty() && heardTotals.back() == total) break;
        std::this_thread::sleep_for(5ms);
    }
    std::lock_guard lock(heardMutex);
    ASSERT_FALSE(heardTotals.empty());
    EXPECT_EQ(heardTotals.back(), total);
    // Every write is one version: each is heard once, in order.
    for (std::size_t i = 1; i < heardTotals.size(); ++i)
        EXPECT_EQ(heardTotals[i], heardTotals[i - 1] + 1) << i;
}
