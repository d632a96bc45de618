// A player's client that sends raw commands with its own login, on the
// shipped configuration (a single server with config/redis/redis.conf and the
// shipped logins, and the test cluster): every attack on a shared record (a
// game, its presence record, a queue) is refused or harmless, a legitimate
// commit through the game's client succeeds right after each, and the other
// player's listener hears only committed values, in order.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "platform/database/DatabaseClient.h"
#include "platform/database/RedisAccessControl.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/RedisCluster.h"
#include "platform/database/Secrets.h"
#include "platform/database/SharedRecordService.h"
#include "platform/database/TestRedisCluster.h"
#include "platform/database/TestRedisServer.h"
#include "platform/database/tests/MainThreadPump.h"

using namespace platform;
using namespace std::chrono_literals;
using dbtest::PumpUntil;

namespace {

// Process id, a counter and a random tail together, as in "f4711x0r52034": the counter separates
// ids within one run, the other two separate runs that meet on the same server. Only letters and
// digits come out, so an id can stand inside a path, a key or a login name.
std::string NewId() {
    static std::atomic<int> next{0};
    return "f" + std::to_string(::getpid()) + "x" + std::to_string(next++) + "r" +
           std::to_string(std::random_device{}() % 100000);
}

// Lower-case hex, high half of each byte first (0x3c gives "3c"), 40 characters in all. The commit
// requests below use it for their "base", the hash of the record text a change starts from.
std::string Sha1Hex(const std::string& text) {
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), md);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : md) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// A copy of a server reply that outlives the hiredis object, reduced to what the checks compare.
struct RawReply {
    std::string text;  // a string or error reply ("<array>" for arrays)
    std::vector<std::vector<std::string>> entries;  // XRANGE: id, then the fields
    // NOPERM opens the error Redis gives when a login's rules forbid a command or key. Other
    // errors don't count, so a command that merely fails for its type or arguments can't pass for
    // a refused one.
    bool Refused() const { return text.rfind("NOPERM", 0) == 0; }
    // An argument over the server's largest accepted value is refused before
    // the login's rules are asked: a protocol error, or the hang-up that
    // follows it while the client is still sending.
    bool RefusedAsTooLarge() const {
        // "lost" is the text ToRaw gives when no reply came back.
        return Refused() || text.rfind("ERR Protocol error", 0) == 0 || text == "lost";
    }
};

// hiredis returns null when the connection broke, which becomes "lost". Strings, statuses and
// errors share the text field, so callers tell them apart by their opening words. Numbers are
// written out in decimal.
RawReply ToRaw(const redisReply* r) {
    RawReply out;
    if (!r) return {"lost", {}};
    if (r->type == REDIS_REPLY_ARRAY) {
        out.text = "<array>";
        for (std::size_t i = 0; i < r->elements; ++i) {
            const redisReply* e = r->element[i];
            // An XRANGE entry is a pair of id and field list. Elements of another shape are
            // skipped, so an array of plain strings leaves the entries empty.
            if (e->type != REDIS_REPLY_ARRAY || e->elements != 2) continue;
            // The id takes index 0 and the fields follow flat, name then value, so a reader of the
            // pairs starts at index 1. Lengths are passed explicitly because a value may hold zero
            // bytes.
            std::vector<std::string> entry{std::string(e->element[0]->str, e->element[0]->len)};
            for (std::size_t f = 0; f < e->element[1]->elements; ++f)
                entry.emplace_back(e->element[1]->element[f]->str, e->element[1]->element[f]->len);
            out.entries.push_back(std::move(entry));
        }
    } else if (r->str) {
        out.text.assign(r->str, r->len);
    } else {
        out.text = std::to_string(r->integer);
    }
    return out;
}

// One raw command as a login on one node.
RawReply RawOn(const std::pair<std::string, int>& node, const DbLogin& login,
               const std::vector<std::string>& args) {
    // A new connection for each command, outside the game's client, so nothing on the player's
    // side can stop or repair what is sent. Redirects aren't followed, hence the caller names the
    // node.
    redisContext* c = redisConnect(node.first.c_str(), node.second);
    // Not a refusal by either test above, so a server that is down fails the checks that expect
    // one.
    if (!c || c->err) return {"unreachable", {}};
    RawReply out;
    std::vector<std::string> all{"AUTH", login.user, login.password};
    // The first round signs in, the second sends the command. The reply is overwritten, so the
    // caller sees the second one only.
    for (int round = 0; round < 2; ++round) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& a : all) {
            // These pointers lead into the strings of `all`, so they are built anew in each round
            // and `all` changes only after the reply is in.
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        auto* r = static_cast<redisReply*>(
            redisCommandArgv(c, static_cast<int>(all.size()), argv.data(), lens.data()));
        out = ToRaw(r);
        if (r) freeReplyObject(r);
        all = args;
    }
    redisFree(c);
    return out;
}

// The shipped server configuration on one server.
struct ServerEnv {
    // The configuration is taken from GAME_SOURCE_DIR, or from the working directory when that
    // isn't set. The logins are set up here, before the start below.
    std::unique_ptr<TestRedisServer> server = [] {
        std::filesystem::path repo =
            std::getenv("GAME_SOURCE_DIR") ? std::getenv("GAME_SOURCE_DIR") : ".";
        auto s = std::make_unique<TestRedisServer>("include " +
                                                   (repo / "config/redis/redis.conf").string());
        s->UseShippedLogins();
        return s;
    }();
    // Members are initialised in the order they are declared, so this must stay below `server`. A
    // false value makes SetUp skip the test.
    bool started = server->Start();
    RedisSettings Base() { return *RedisSettings::FromUrl(server->Url(), nullptr); }
    std::string Password(const std::string& user) { return server->Password(user); }
    std::pair<std::string, int> NodeFor(const std::string&) { return {"127.0.0.1", server->Port()}; }
};

struct ClusterEnv {
    // One cluster serves the whole test program, so this pointer isn't owned. It may be null, and
    // then `started` is false and the tests are skipped.
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    bool started = cluster && (cluster->Running() || cluster->Start());
    RedisSettings Base() { return *RedisSettings::FromUrl(cluster->Url(), nullptr); }
    std::string Password(const std::string& user) {
        // Two service logins are known here: a name other than "matcher" gets the password of
        // "accounts".
        return user == "matcher" ? cluster->MatcherPassword() : cluster->AccountsPassword();
    }
    // The node that serves the key's slot now.
    std::pair<std::string, int> NodeFor(const std::string& key) {
        const auto slot = ClusterKeySlot(key);
        // The command-line answer is flat, one value a line: first slot, last slot, address, port,
        // and more about each node. Redis lists a range's master first, so the four lines from a
        // range's start name the node that takes its writes.
        std::istringstream out(cluster->Cli(0, "CLUSTER SLOTS"));
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(out, line)) lines.push_back(line);
        for (std::size_t i = 0; i + 3 < lines.size(); ++i) {
            const long lo = std::atol(lines[i].c_str()), hi = std::atol(lines[i + 1].c_str());
            // atol reads an empty line as 0, which would look like a range starting at slot 0.
            if (lines[i].empty() || lo > slot || hi < slot) continue;
            if (lines[i + 2] == "127.0.0.1") return {"127.0.0.1", std::atoi(lines[i + 3].c_str())};
        }
        return {"127.0.0.1", cluster->Port(0)};
    }
};

// Integers one client's listener heard, in order.
struct Heard {
    std::mutex m;
    std::vector<long long> values;
    void Add(const DataSnapshot& s) {
        std::lock_guard lock(m);
        // The fallback -1 lies outside the turns a game test writes, so a missing or foreign value
        // shows up in its range check.
        values.push_back(s.Value().AsInt(-1));
    }
    std::vector<long long> All() {
        std::lock_guard lock(m);
        // A copy, so the caller can walk it without holding the lock while more values arrive.
        return values;
    }
};

// The stage for each test: the matcher's own backend (`service`, `access`), the writer that
// commits for players, and three players with their own logins. A and B share a game; C has a
// login but no grant. Ids, logins and key prefix are new for each test, so tests can share a
// cluster without meeting.
template <typename Env>
class ForgedWrites : public ::testing::Test {
  protected:
    struct Player {
        std::string uid;
        DbLogin login;
        std::unique_ptr<DatabaseClient> client;
    };

    // The order matters: the writer listens before a client can ask it for anything, the game
    // exists before it is granted, and the clients come last because they need the logins made
    // here.
    void SetUp() override {
        if (!env.started) GTEST_SKIP() << "the server could not be started";
        service = std::make_shared<RedisBackend>(Settings("matcher", env.Password("matcher")));
        access = std::make_shared<RedisAccessControl>(Settings("matcher", env.Password("matcher")));
        // The writer runs under "accounts" and not under the matcher's login, so the tests also
        // cover what that login may do.
        const RedisSettings writerLogin = Settings("accounts", env.Password("accounts"));
        writer = std::make_unique<SharedRecordService>(std::make_shared<RedisBackend>(writerLogin),
                                                       std::make_shared<RedisAccessControl>(writerLogin));
        // Set before Start, so no early refusal goes unrecorded. The lock is there because the
        // lines are read from the test's thread while the writer may be adding to them.
        writer->log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logged.push_back(line);
        };
        writer->Start();
        game = NewId();
        rank = NewId();
        for (auto* who : {&a, &b, &c}) {
            who->uid = NewId();
            ASSERT_TRUE(access->CreatePlayerLogin(who->uid, &who->login).ok());
        }
        // The game as the matcher makes it, granted to A and B.
        DbValue::Map record;
        record["id"] = game;
        record["players"] = DbValue(DbValue::List{DbValue(DbValue::Map{{"uid", DbValue(a.uid)}}),
                                                  DbValue(DbValue::Map{{"uid", DbValue(b.uid)}})});
        record["data"] = DbValue(DbValue::Map{{"n", DbValue(0)}});
        // The record's first write, so its version is 1. The history entry "1-1" and the hand-made
        // requests below count on that.
        ASSERT_TRUE(Put(*service, GamePath(), DbValue(std::move(record))).ok());
        // C is left out on purpose: a later request uses C's valid login to show that a login
        // alone doesn't open a game.
        for (auto* who : {&a, &b})
            ASSERT_TRUE(access->Grant(who->uid, {"games/" + game, "alives/" + game}).ok());
        // Each player's game client, signed in with its own login.
        for (auto* who : {&a, &b, &c})
            who->client = std::make_unique<DatabaseClient>(
                std::make_shared<RedisBackend>(Settings(who->login.user, who->login.password)));
    }
    void TearDown() override {
        // The clients close while the writer still runs. After a skipped SetUp they and the writer
        // are null, which both lines allow for.
        for (auto* who : {&a, &b, &c}) who->client.reset();
        if (writer) writer->Stop();
    }

    RedisSettings Settings(const std::string& user, const std::string& password) {
        RedisSettings s = env.Base();
        s.user = user;
        s.password = password;
        // The matcher, the writer and the players must share one prefix, or they would work on
        // different keys.
        s.keyPrefix = prefix;
        s.watchPollInterval = 200ms;
        return s;
    }
    // Overwrites whatever is stored: the function ignores the current value. It hands out a copy
    // of `v` on each call, so it gives the same answer if the transaction has to run it again. The
    // path must be valid, since the parse result is used unchecked.
    static DbStatus Put(IDatabaseBackend& db, const std::string& path, DbValue v) {
        DbValue out;
        return db.Transact(*DbPath::Parse(path, false, nullptr),
                           [&](const DbValue&) { return std::optional<DbValue>(v); }, &out);
    }
    // Reads with the matcher's login and not through a player's client, so the checks see what the
    // database holds.
    DbValue Stored(const std::string& path) {
        DbValue v;
        EXPECT_TRUE(service->Read(*DbPath::Parse(path, false, nullptr), &v).ok()) << path;
        return v;
    }
    std::string GamePath() const { return "production/games/" + game; }
    std::string QueuePath() const { return "production/queue/" + rank; }
    // The braces are the cluster's hash tag: only the text between them picks the slot. A record
    // "{production/games/f1}" and its history "{production/games/f1}:h" therefore live on one
    // node, and one function call may name both.
    std::string Key(const std::string& record) const { return prefix + "{" + record + "}"; }
    RawReply Raw(const Player& who, const std::vector<std::string>& args) {
        return RawOn(env.NodeFor(args[1]), who.login, args);
    }
    // A write through the game's client; its status.
    DbStatus Write(Player& who, const std::string& path, DbValue value) {
        std::optional<DbStatus> done;
        who.client->Set(path, std::move(value), [&](DbStatus s) { done = s; });
        EXPECT_TRUE(PumpUntil([&] { return done.has_value(); }, 30s)) << path;
        // A missing answer becomes Internal, so it fails the checks that expect success and also
        // those that expect Invalid.
        return done.value_or(DbStatus::Error(DbErrorCode::Internal, "no answer"));
    }
    std::vector<std::string> Logged() {
        std::lock_guard lock(logMutex);
        return logged;
    }

    // Declared first and so destroyed last, after the backends and clients that talk to its
    // server.
    Env env;
    std::string prefix = "game:f" + NewId() + ":";
    std::shared_ptr<RedisBackend> service;
    std::shared_ptr<RedisAccessControl> access;
    std::unique_ptr<SharedRecordService> writer;
    std::mutex logMutex;
    std::vector<std::string> logged;
    std::string game, rank;
    Player a, b, c;
};

using Envs = ::testing::Types<ServerEnv, ClusterEnv>;
// Each test below runs twice, on the single server and on the cluster.
TYPED_TEST_SUITE(ForgedWrites, Envs);

TYPED_TEST(ForgedWrites, RawWritesOnAGameAreRefusedAndItsPlayersGoOn) {
    // In a typed test the fixture is a dependent base, so its members need a qualifier; `t` keeps
    // that short.
    auto& t = *this;
    const std::string key = t.Key(t.GamePath());
    const std::string hist = key + ":h";
    const std::string turn = t.GamePath() + "/data/n";
    Heard heard;
    t.b.client->AddValueListener(turn, [&](const DataSnapshot& s) { heard.Add(s); });
    long long n = 0;
    // Proves the game still works after an attack: A writes the next turn through the client and
    // the matcher reads it back. The number rises by one each time, so a leftover older value
    // can't pass for the new one.
    auto commitNext = [&](const std::string& after) {
        ++n;
        DbStatus st = t.Write(t.a, turn, DbValue(n));
        EXPECT_TRUE(st.ok()) << "after " << after << ": " << st.message;
        EXPECT_EQ(t.Stored(turn).AsInt(-1), n) << "after " << after;
    };
    commitNext("the start");
    // Two turns put the game past its first version, so replaying the first entry would be a real
    // step back.
    commitNext("the start");
    // An older sealed entry of the history, readable by the player.
    const RawReply history = t.Raw(t.a, {"XRANGE", hist, "1-1", "1-1"});
    ASSERT_EQ(history.entries.size(), 1u) << history.text;
    const auto& old = history.entries[0];
    std::string oldText, oldSeal;
    // Index 0 is the entry's id, so the pairs start at 1: for {"1-1", "j", text, "m", seal} the
    // loop looks at "j" with i = 1 and at "m" with i = 3.
    for (std::size_t i = 1; i + 1 < old.size(); i += 2) {
        if (old[i] == "j") oldText = old[i + 1];
        if (old[i] == "m") oldSeal = old[i + 1];
    }
    // The replay must carry a genuine seal. With an empty one it would only show that a malformed
    // record is turned away.
    ASSERT_FALSE(oldSeal.empty());
    const std::string big(2 * 1024 * 1024, 'x');
    const std::vector<std::pair<std::string, std::vector<std::string>>> attacks{
        {"a roll-back by replay", {"HSET", key, "v", "1", "j", oldText, "m", oldSeal}},
        {"a roll-back of the history", {"XADD", hist, "MAXLEN", "1", "*", "j", oldText}},
        {"a roll-back through the function",
         {"FCALL", "game_commit", "2", key, hist, "2", oldText, "64", "0"}},
        {"a sealed absent", {"HDEL", key, "v", "j", "m"}},
        {"a jam", {"XADD", hist, "999999999999-1", "j", "x", "m", "y"}},
        {"a deletion", {"PEXPIRE", key, "1"}},
        {"a deletion of the history", {"PEXPIRE", hist, "1"}},
        {"an expiry lifted", {"PERSIST", key}},
        {"the history trimmed", {"XTRIM", hist, "MAXLEN", "0"}},
        {"a value of 2 MB", {"HSET", key, "x", big}},
        {"a rename", {"RENAME", key, key + "x"}},
        {"a deletion of the record", {"DEL", key}},
    };
    // Two turns before and one after each of the twelve commands bring n to 14.
    for (const auto& [what, command] : attacks) {
        const RawReply r = t.Raw(t.a, command);
        // Only the 2 MB value may also be stopped by the protocol limit. For the others a lost
        // connection counts as a failure.
        const bool tooLarge = command.back() == big;
        EXPECT_TRUE(tooLarge ? r.RefusedAsTooLarge() : r.Refused()) << what << ": " << r.text.substr(0, 200);
        commitNext(what);
    }
    // The presence record alike.
    const std::string alive = t.Key("production/alives/" + t.game);
    // This first write through the client creates the presence record, so the commands below have
    // something to damage.
    ASSERT_TRUE(t.Write(t.a, "production/alives/" + t.game + "/time", DbValue(1)).ok());
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"HDEL", alive, "v", "j", "m"}, {"PEXPIRE", alive, "1"}, {"HSET", alive, "x", big}}) {
        const RawReply r = t.Raw(t.a, command);
        EXPECT_TRUE(command.back() == big ? r.RefusedAsTooLarge() : r.Refused()) << command[0];
    }
    EXPECT_TRUE(t.Write(t.a, "production/alives/" + t.game + "/time", DbValue(2)).ok());
    EXPECT_EQ(t.Stored("production/alives/" + t.game + "/time").AsInt(), 2);
    // Reading and listening stay the players'.
    EXPECT_FALSE(t.Raw(t.a, {"HGET", key, "v"}).Refused());
    EXPECT_FALSE(t.Raw(t.b, {"FCALL_RO", "game_read", "1", key}).Refused());
    // The game is the matcher's still, and B heard every committed turn, in
    // order, and nothing else.
    DbValue stored = t.Stored(t.GamePath());
    // The id and the second player are the values SetUp stored, so neither the commands nor the
    // turns have touched them.
    EXPECT_EQ(stored.At({"id"}).AsString(), t.game);
    EXPECT_EQ(stored.At({"players", "1", "uid"}).AsString(), t.b.uid);
    // The listener lags behind the commits, so wait for the last turn before judging the sequence.
    ASSERT_TRUE(PumpUntil(
        [&] {
            auto all = heard.All();
            return !all.empty() && all.back() == n;
        },
        30s));
    const auto all = heard.All();
    // Strictly rising within 0 to n. Gaps are fine, because a listener may go straight to a newer
    // value: 0, 1, 3 passes, while 1, 1 and 3, 2 fail, and so does the -1 of a missing value.
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(all[i] >= 0 && all[i] <= n) << "heard " << all[i];
        if (i > 0) {
            EXPECT_LT(all[i - 1], all[i]) << "heard out of order or twice";
        }
    }
}

// A queue is one record shared by players who hold no grant on it, so here the limit lies inside
// the record: a player changes its own entry and nothing else.
TYPED_TEST(ForgedWrites, AQueueEntryIsThePlayersOwnAndClaimsAreTheMatchers) {
    auto& t = *this;
    const std::string key = t.Key(t.QueuePath());
    const std::string own = t.QueuePath() + "/" + t.a.uid;
    ASSERT_TRUE(t.Write(t.a, own + "/uid", DbValue(t.a.uid)).ok());
    ASSERT_TRUE(t.Write(t.b, t.QueuePath() + "/" + t.b.uid + "/uid", DbValue(t.b.uid)).ok());
    Heard heard;
    // The entry names C hears for the whole queue, C being a player who never joins it. At the end
    // they may be only A's and B's.
    std::vector<std::string> heardKeys;
    std::mutex keysMutex;
    t.c.client->AddValueListener(t.QueuePath(), [&](const DataSnapshot& s) {
        std::lock_guard lock(keysMutex);
        for (const auto& [k, v] : s.Value().AsMap()) heardKeys.push_back(k);
    });
    t.c.client->AddValueListener(own + "/level", [&](const DataSnapshot& s) { heard.Add(s); });
    // A claim as the matcher writes one, pairing B with C, who never queued
    // together.
    DbValue::Map claim;
    claim["a"] = DbValue(DbValue::Map{{"uid", DbValue(t.b.uid)}, {"photoURL", DbValue("javascript:x")}});
    claim["b"] = DbValue(DbValue::Map{{"uid", DbValue(t.c.uid)}, {"extra", DbValue(std::string(500, 'e'))}});
    claim["first"] = t.b.uid;
    const DbValue claims(DbValue::Map{{"g" + t.game, DbValue(claim)}});
    // A whole queue text with A's own entry beside the claims, so its shape is that of a real
    // queue record.
    const std::string forged =
        DbValue(DbValue::Map{{"~claims", claims}, {t.a.uid, DbValue(DbValue::Map{{"uid", DbValue(t.a.uid)}})}})
            .Dump();
    long long n = 0;
    // Checks only the answer. The stored level is compared once at the end, when six commands and
    // four refused writes have brought n to 10.
    auto commitNext = [&](const std::string& after) {
        ++n;
        DbStatus st = t.Write(t.a, own + "/level", DbValue(n));
        EXPECT_TRUE(st.ok()) << "after " << after << ": " << st.message;
    };
    struct Attack {
        std::string what;
        std::vector<std::string> command;
        // False marks a command the login's rules let through; that it does no harm is shown by
        // the commit after it.
        bool refused;  // or harmless
    };
    const std::vector<Attack> attacks{
        {"forged claims through the function",
         {"FCALL", "game_commit", "2", key, key + ":h", "2", forged, "64", "0"}, true},
        {"forged claims written raw", {"HSET", key, "j", forged}, true},
        {"a jam", {"XADD", key + ":h", "999999999999-1", "j", "x", "m", "y"}, true},
        {"a deletion", {"PEXPIRE", key, "1"}, true},
        {"a sealed absent", {"HDEL", key, "v", "j", "m"}, true},
        {"the rank listed", {"SADD", t.prefix + "m:{production/queue}", t.rank}, false},
    };
    for (const auto& attack : attacks) {
        const RawReply r = t.Raw(t.a, attack.command);
        // Compared both ways: the test also fails if the permitted command starts to be refused.
        EXPECT_EQ(r.Refused(), attack.refused) << attack.what << ": " << r.text;
        commitNext(attack.what);
    }
    // Through the writer: claims, another player's entry and the whole queue
    // are refused; the refusals are logged.
    const std::vector<std::pair<std::string, DbValue>> refused{
        {t.QueuePath() + "/~claims", claims},
        {t.QueuePath() + "/" + t.b.uid + "/uid", DbValue("x")},
        {t.QueuePath() + "/" + t.c.uid, DbValue(DbValue::Map{{"uid", DbValue(t.c.uid)}})},
        {t.QueuePath(), DbValue(DbValue::Map{{t.a.uid, DbValue(DbValue::Map{{"uid", DbValue(t.a.uid)}})}})},
    };
    for (const auto& [path, value] : refused) {
        DbStatus st = t.Write(t.a, path, value);
        // Invalid is the writer's own refusal, distinct from the Internal that Write returns when
        // no answer came.
        EXPECT_EQ(st.code, DbErrorCode::Invalid) << path << ": " << st.message;
        commitNext(path);
    }
    // At least one line for each of the four refused writes.
    EXPECT_GE(t.Logged().size(), refused.size());
    for (const auto& line : t.Logged()) {
        // A line has to name the player who asked, so a refusal can be traced, but not the
        // password.
        EXPECT_NE(line.find(t.a.uid), std::string::npos) << line;
        EXPECT_EQ(line.find(t.a.login.password), std::string::npos) << line;
    }
    // What the matcher reads: the two queued players and no claim.
    const DbValue queue = t.Stored(t.QueuePath());
    EXPECT_TRUE(queue.At({"~claims"}).IsNull());
    EXPECT_EQ(queue.At({t.b.uid, "uid"}).AsString(), t.b.uid);
    EXPECT_TRUE(queue.At({t.c.uid}).IsNull());
    EXPECT_EQ(queue.At({t.a.uid, "level"}).AsInt(), n);
    ASSERT_TRUE(PumpUntil(
        [&] {
            auto all = heard.All();
            return !all.empty() && all.back() == n;
        },
        30s));
    {
        // The listener takes this lock too, and it may run while the loop below pumps. The block
        // ends first, or the two would wait for each other.
        std::lock_guard lock(keysMutex);
        for (const auto& k : heardKeys) EXPECT_TRUE(k == t.a.uid || k == t.b.uid) << "heard " << k;
    }
    // Both leave: the last one out removes the whole record.
    for (auto* who : {&t.b, &t.a}) {
        std::optional<DbStatus> left;
        who->client->Remove(t.QueuePath() + "/" + who->uid, [&](DbStatus s, bool) { left = s; });
        ASSERT_TRUE(PumpUntil([&] { return left.has_value(); }, 30s));
        EXPECT_TRUE(left->ok()) << left->message;
    }
    EXPECT_TRUE(t.Stored(t.QueuePath()).IsNull());
}

// Calls the writer's handler directly with hand-made requests, so each one can be wrong in a
// single respect that the game's client would not produce.
TYPED_TEST(ForgedWrites, TheWriterCommitsOnlyWhatTheAskerProvesAndMayChange) {
    auto& t = *this;
    // The record as the players see it.
    DbValue current = t.Stored(t.GamePath());
    const std::string text = current.Dump();
    // The hash must be of the same text the server holds. The legitimate request at the end of the
    // list uses this base too, so a mismatch would show there.
    const std::string base = Sha1Hex(text);
    const std::int64_t version = 1;
    // A full record text with one place changed. It works on a copy, so each request starts from
    // the same stored game.
    auto with = [&](std::vector<std::string> path, DbValue v) {
        DbValue next = current;
        next.SetAt(path, std::move(v));
        return next.Dump();
    };
    struct Request {
        std::string what;
        std::string uid;       // who it claims to be
        std::string password;  // whose password signs it
        std::string record;
        std::string text;
        std::string signedKey;  // the answer key the proof names
        bool tamper = false;    // the text changed after signing
        bool allowed = false;
    };
    const std::string answerKey = t.prefix + "svc:records:answer:" + std::string(32, 'a');
    // The proof covers the key the answer goes to, and Handle is given `answerKey` each time. A
    // proof made for this second key therefore doesn't fit.
    const std::string otherKey = t.prefix + "svc:records:answer:" + std::string(32, 'b');
    const std::string turn = with({"data", "n"}, DbValue(7));
    // The legitimate turn stands last: it moves the game to version 2, after which the others
    // would be stale and the comparison with `current` would no longer hold.
    const std::vector<Request> requests{
        {"signed with another player's password", t.a.uid, t.b.login.password, t.GamePath(), turn, answerKey},
        {"its proof made for another request", t.a.uid, t.a.login.password, t.GamePath(), turn, otherKey},
        {"changed after signing", t.a.uid, t.a.login.password, t.GamePath(), turn, answerKey, true},
        {"a game not granted", t.c.uid, t.c.login.password, t.GamePath(), turn, answerKey},
        {"the players replaced", t.a.uid, t.a.login.password, t.GamePath(),
         with({"players", "1", "uid"}, DbValue(t.c.uid)), answerKey},
        {"the game's id changed", t.a.uid, t.a.login.password, t.GamePath(),
         with({"id"}, DbValue("other")), answerKey},
        {"the game removed", t.a.uid, t.a.login.password, t.GamePath(), "", answerKey},
        {"a value of 2 MB", t.a.uid, t.a.login.password, t.GamePath(),
         with({"data", "x"}, DbValue(std::string(2 * 1024 * 1024, 'x'))), answerKey},
        {"not JSON", t.a.uid, t.a.login.password, t.GamePath(), "{\"data\":", answerKey},
        {"another player's own record", t.a.uid, t.a.login.password,
         "production/users/" + t.b.uid, "{\"level\":1}", answerKey},
        {"a record of another environment", t.a.uid, t.a.login.password,
         "staging/queue/" + t.rank, "{}", answerKey},
        {"a legitimate turn", t.a.uid, t.a.login.password, t.GamePath(), turn, answerKey, false, true},
    };
    for (const auto& r : requests) {
        // The signing key is the SHA-256 of the password in hex, and the signed text binds player,
        // record, version, base, new text and answer key. Changing one of them afterwards breaks
        // the proof.
        const std::string proof = HmacSha256Hex(
            Sha256Hex(r.password),
            RedisBackend::CommitProofText(r.uid, r.record, version, base, r.text, r.signedKey));
        DbValue::Map request;
        request["op"] = "commit";
        request["uid"] = r.uid;
        request["record"] = r.record;
        request["version"] = DbValue(static_cast<long long>(version));
        request["base"] = base;
        // The tampered request sends a turn of 8 under a proof made for 7.
        request["text"] = r.tamper ? with({"data", "n"}, DbValue(8)) : r.text;
        request["proof"] = proof;
        DbValue answer;
        DbStatus st = t.writer->Handle(DbValue(std::move(request)), answerKey, &answer);
        if (r.allowed) {
            ASSERT_TRUE(st.ok()) << r.what << ": " << st.message;
            EXPECT_TRUE(answer.At({"committed"}).AsBool()) << r.what;
            // The game was at version 1, so the commit makes it 2.
            EXPECT_EQ(answer.At({"version"}).AsInt(), version + 1);
        } else {
            EXPECT_EQ(st.code, DbErrorCode::Invalid) << r.what << ": " << st.message;
            // Nothing changed.
            EXPECT_EQ(t.Stored(t.GamePath()), current) << r.what;
        }
    }
    EXPECT_EQ(t.Stored(t.GamePath() + "/data/n").AsInt(), 7);
    // The same request sent again is stale: it commits nothing more.
    {
        DbValue::Map request;
        request["op"] = "commit";
        request["uid"] = t.a.uid;
        request["record"] = t.GamePath();
        request["version"] = DbValue(static_cast<long long>(version));
        request["base"] = base;
        request["text"] = turn;
        request["proof"] = HmacSha256Hex(
            Sha256Hex(t.a.login.password),
            RedisBackend::CommitProofText(t.a.uid, t.GamePath(), version, base, turn, answerKey));
        DbValue answer;
        // The proof is still valid, so the call succeeds, but the request names version 1 while
        // the game is at 2. Being stale is an answer and not an error: the asker learns the stored
        // version and can start again from it.
        ASSERT_TRUE(t.writer->Handle(DbValue(std::move(request)), answerKey, &answer).ok());
        // The fallback is true, so an answer without this field fails the check.
        EXPECT_FALSE(answer.At({"committed"}).AsBool(true));
        EXPECT_EQ(answer.At({"version"}).AsInt(), version + 1);
    }
    // Every refusal was logged, naming neither a password nor a proof.
    const auto lines = t.Logged();
    // Eleven of the twelve requests were refused. The count is exact, so it also shows that
    // neither the legitimate turn nor the stale one was logged.
    EXPECT_EQ(lines.size(), requests.size() - 1);
    for (const auto& line : lines)
        for (const auto* who : {&t.a, &t.b, &t.c})
            EXPECT_EQ(line.find(who->login.password), std::string::npos) << line;
}

TYPED_TEST(ForgedWrites, BothPlayersTurnsThroughTheWriterAreNeitherLostNorDoubled) {
    auto& t = *this;
    // Each player adds to one counter of the game at once: every write that
    // meets the other's is answered with the stored value and made again.
    constexpr int kEach = 15;
    const DbPath counter = *DbPath::Parse(t.GamePath() + "/data/count", false, nullptr);
    std::vector<std::thread> players;
    std::atomic<int> failures{0};
    // Each thread has its own backend and login, so the two really race. `who` is captured by
    // value because the loop moves on; the other captures stay valid because the threads are
    // joined before the test ends.
    for (auto* who : {&t.a, &t.b})
        players.emplace_back([&, who] {
            RedisBackend db(t.Settings(who->login.user, who->login.password));
            for (int i = 0; i < kEach; ++i) {
                DbValue out;
                DbStatus st = db.Transact(
                    counter,
                    [](const DbValue& v) { return std::optional<DbValue>(DbValue(v.AsInt(0) + 1)); },
                    &out);
                if (!st.ok()) ++failures;
            }
        });
    for (auto& p : players) p.join();
    EXPECT_EQ(failures.load(), 0);
    // Two players with 15 each make 30. A smaller number means a lost write, a larger one a write
    // applied twice.
    EXPECT_EQ(t.Stored(counter.ToString()).AsInt(), 2 * kEach);
    // Losing the race is no refusal, so the writer's log stays empty.
    EXPECT_TRUE(t.Logged().empty());
}

}  // namespace
