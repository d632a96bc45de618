// The per-player access rules, one table of cases run on the embedded
// database (AccessCheckedBackend over EmbeddedAccessControl), a Redis server
// and the test cluster (ACL users made by RedisAccessControl): a player's
// login reaches its own records, the queues and the games granted to it, and
// nothing of another player's.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "platform/database/AccessCheckedBackend.h"
#include "platform/database/EmbeddedAccessControl.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisAccessControl.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/RedisCluster.h"
#include "platform/database/SharedRecordService.h"
#include "platform/database/TestRedisCluster.h"
#include "platform/database/TestRedisServer.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// For paths known to parse: the result is dereferenced without a check.
DbPath P(const std::string& s) { return *DbPath::Parse(s, false, nullptr); }

// Ids look like u4121x0r53817: the counter keeps them apart within a process, the pid between
// processes running together, and the random tail when a pid comes round again on a cluster that
// still holds old records. Letters and digits only, so an id fits in a path, a key, a login name
// or a grant as it is.
std::string NewId() {
    static std::atomic<int> next{0};
    return "u" + std::to_string(::getpid()) + "x" + std::to_string(next++) + "r" +
           std::to_string(std::random_device{}() % 100000);
}

// The members are initialised in the order they are declared, and each needs the one before: the
// directory, the database file in it, the database on that file, and the access rules in a file
// beside it.
struct EmbeddedEnv {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("access-" + NewId());
    // The comma expression creates the directory first and then yields the file's path, so the
    // directory exists before the database is opened on it.
    std::filesystem::path file = (std::filesystem::create_directories(dir), dir / "db.json");
    std::shared_ptr<EmbeddedDatabase> db = std::make_shared<EmbeddedDatabase>(file);
    std::shared_ptr<EmbeddedAccessControl> access =
        std::make_shared<EmbeddedAccessControl>(EmbeddedAccessControl::FileBeside(file));
    ~EmbeddedEnv() {
        // With the error_code overload a failed removal is ignored instead of throwing out of a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    bool Ready() { return true; }
    static constexpr bool kRaw = false;
    // Stays empty, as does what Raw returns: the raw-command test skips this backend with a plain
    // if at run time, so its body is still compiled for this type and needs both names.
    std::string prefix;
    std::shared_ptr<IDatabaseBackend> Service() { return db; }
    IAccessControl& Access() { return *access; }
    // Each client is a new wrapper and so has a login of its own, while the data and the rules
    // behind it are shared by all clients.
    std::shared_ptr<IDatabaseBackend> Client() {
        return std::make_shared<AccessCheckedBackend>(db, access);
    }
    // The process starts again from its files.
    bool Restart() {
        db = std::make_shared<EmbeddedDatabase>(file);
        // The new object is made while the old one still exists, so the test counts on the rules
        // being on file already and not on a save made when the old object goes.
        access = std::make_shared<EmbeddedAccessControl>(EmbeddedAccessControl::FileBeside(file));
        return true;
    }
    std::string Raw(const DbLogin&, const std::vector<std::string>&) { return {}; }
    void AdminAll(const std::vector<std::string>&) {}
};

// What both Redis forms share: a service login (the matcher's) and players
// made by RedisAccessControl.
template <typename Self>
struct RedisEnvBase {
    static constexpr bool kRaw = true;
    // Every environment works under its own prefix, for example "game:au4121x0r53817:", so tests
    // that share the one cluster do not meet each other's records.
    std::string prefix = "game:a" + NewId() + ":";
    // Null until MakeAccess has run. Access() dereferences it, so callers check Ready() first.
    std::unique_ptr<RedisAccessControl> access;
    RedisSettings Settings(const std::string& user, const std::string& password) {
        // Base() and Password() come from the derived type through the cast, without virtual
        // calls. They read its server or cluster member, so this may be called only once that
        // member is initialised.
        RedisSettings s = static_cast<Self*>(this)->Base();
        s.user = user;
        s.password = password;
        s.keyPrefix = prefix;
        s.connectTimeout = 500ms;
        s.watchPollInterval = 200ms;
        return s;
    }
    RedisSettings ServiceSettings() {
        return Settings("matcher", static_cast<Self*>(this)->Password("matcher"));
    }
    // The writer of the shared records (games, presence records, queues),
    // with the account service's login, as the `accounts` executable runs it.
    std::unique_ptr<SharedRecordService> writer;
    // Called from the initialiser of the derived type's `started`, which works because the members
    // of this base are constructed before those of the derived type. Restart calls it again to get
    // a fresh access object.
    void MakeAccess() {
        access = std::make_unique<RedisAccessControl>(ServiceSettings());
        // After a restart the first writer is kept: it has to find its way back to the server by
        // itself, and only `access` is made anew.
        if (writer) return;
        // The writer has its own backend and its own access control under the accounts login,
        // apart from `access`, which acts as the matcher.
        const RedisSettings s = Settings("accounts", static_cast<Self*>(this)->Password("accounts"));
        writer = std::make_unique<SharedRecordService>(std::make_shared<RedisBackend>(s),
                                                       std::make_shared<RedisAccessControl>(s));
        writer->Start();
    }
    std::shared_ptr<IDatabaseBackend> Service() {
        return std::make_shared<RedisBackend>(ServiceSettings());
    }
    IAccessControl& Access() { return *access; }
    // A fresh client: the newcomer's login, as the game starts.
    std::shared_ptr<IDatabaseBackend> Client() {
        return std::make_shared<RedisBackend>(
            Settings("newcomer", static_cast<Self*>(this)->Password("newcomer")));
    }
    // A raw command as the login on the node that serves the key; the
    // reply's text (errors included).
    std::string Raw(const DbLogin& login, const std::vector<std::string>& args) {
        // The second word of the command picks the node, so args needs at least two entries. The
        // single server ignores it.
        const auto node = static_cast<Self*>(this)->NodeFor(args[1]);
        redisContext* c = redisConnect(node.first.c_str(), node.second);
        if (!c || c->err) return "unreachable";
        // Round one sends AUTH, round two the command, on the same connection. `out` is
        // overwritten in round two, so a refused AUTH shows only through what the command then
        // answers.
        std::vector<std::string> all{"AUTH", login.user, login.password};
        std::string out;
        for (int round = 0; round < 2; ++round) {
            // The pointers refer to the strings in `all`, which is replaced after the first round,
            // so both arrays are built anew each time. The lengths go along, so an argument may
            // hold any bytes.
            std::vector<const char*> argv;
            std::vector<size_t> lens;
            for (const auto& a : all) {
                argv.push_back(a.data());
                lens.push_back(a.size());
            }
            auto* r = static_cast<redisReply*>(
                redisCommandArgv(c, static_cast<int>(all.size()), argv.data(), lens.data()));
            // Errors, status replies and strings carry text. Integers, arrays and nil have none
            // and become "<reply>", which is enough for callers that only look for a leading
            // NOPERM.
            out = r && r->str ? std::string(r->str, r->len) : (r ? "<reply>" : "lost");
            if (r) freeReplyObject(r);
            all = args;
        }
        redisFree(c);
        return out;
    }
};

struct RedisEnv : RedisEnvBase<RedisEnv> {
    // Made by a lambda because the logins have to be chosen before `started`, the next member,
    // starts the server.
    std::unique_ptr<TestRedisServer> server = [] {
        auto s = std::make_unique<TestRedisServer>();
        s->UseShippedLogins();
        return s;
    }();
    // MakeAccess runs only when the server came up; the comma expression then makes the whole
    // condition true.
    bool started = server->Start() && (MakeAccess(), true);
    ~RedisEnv() {  // its last save reaches the server
        // The base's members would be destroyed after this type's `server`, so both are released
        // here while the server still runs.
        access.reset();
        writer.reset();
    }
    bool Ready() { return started; }
    RedisSettings Base() { return *RedisSettings::FromUrl(server->Url(), nullptr); }
    std::string Password(const std::string& user) { return server->Password(user); }
    std::pair<std::string, int> NodeFor(const std::string&) { return {"127.0.0.1", server->Port()}; }
    void AdminAll(const std::vector<std::string>& args) { Raw({"admin", server->Password("admin")}, args); }
    // A clean stop: what the service saved stays, the service starts afresh.
    bool Restart() {
        // Released before the stop, while the server can still answer it.
        access.reset();
        server->Stop();
        if (!server->Start()) return false;
        MakeAccess();
        return true;
    }
};

struct ClusterEnv : RedisEnvBase<ClusterEnv> {
    // Shared by the whole process and not owned here: the destructor leaves it running for the
    // next test. It may be null, which `started` checks before anything else.
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    bool started = cluster && (cluster->Running() || cluster->Start()) && (MakeAccess(), true);
    ~ClusterEnv() {
        access.reset();
        writer.reset();
    }
    bool Ready() { return started; }
    RedisSettings Base() { return *RedisSettings::FromUrl(cluster->Url(), nullptr); }
    // No admin entry is needed: AdminAll goes through the cluster's Cli instead of a login. An
    // unknown name gives an empty password.
    std::string Password(const std::string& user) {
        if (user == "matcher") return cluster->MatcherPassword();
        if (user == "accounts") return cluster->AccountsPassword();
        if (user == "newcomer") return cluster->NewcomerPassword();
        return {};
    }
    std::pair<std::string, int> NodeFor(const std::string& key) {
        // The node that serves the key's slot now.
        const auto slot = ClusterKeySlot(key);
        // The reply is read as flat lines: first slot, last slot, address, port, then more about
        // the node. The first address after a range is its master.
        std::istringstream out(cluster->Cli(0, "CLUSTER SLOTS"));
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(out, line)) lines.push_back(line);
        for (std::size_t i = 0; i + 3 < lines.size(); ++i) {
            const long lo = std::atol(lines[i].c_str()), hi = std::atol(lines[i + 1].c_str());
            if (lines[i].empty() || lo > slot || hi < slot) continue;
            if (lines[i + 2] == "127.0.0.1") return {"127.0.0.1", std::atoi(lines[i + 3].c_str())};
        }
        // When no range matches, the first node is asked.
        return {"127.0.0.1", cluster->Port(0)};
    }
    void AdminAll(const std::vector<std::string>& args) {
        std::string line;
        // Each word is put in single quotes, so an argument must not contain one itself.
        for (const auto& a : args) line += "'" + a + "' ";
        // Nodes of a cluster do not pass ACL changes on to each other, so the command is sent to
        // each of them.
        for (int i = 0; i < TestRedisCluster::kNodes; ++i) cluster->Cli(i, line);
    }
    bool Restart() {
        access.reset();
        cluster->Stop();
        if (!cluster->Start()) return false;
        MakeAccess();
        return true;
    }
};

// Each test gets a new environment with three players, A, B and C, and one game that nobody is
// granted yet; a test makes the grants it needs. Clients are opened on first use by As and kept,
// so a later grant, revoke or change of login is tried on a connection that is already signed in.
template <typename Env>
class AccessConformance : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip also leaves SetUp here, before Access() would dereference an object that was
        // never made.
        if (!env.Ready()) GTEST_SKIP() << "the server could not be started";
        service = env.Service();
        for (auto* who : {&a, &b, &c}) {
            who->uid = NewId();
            ASSERT_TRUE(env.Access().CreatePlayerLogin(who->uid, &who->login).ok());
            // The reconcile test relies on this form of the name when it deletes the user by hand.
            EXPECT_EQ(who->login.user, "p:" + who->uid);
        }
        game = NewId();
        // What the services wrote: the players' records, a game of A and B.
        for (const auto* who : {&a, &b, &c}) {
            ASSERT_TRUE(Put(*service, "production/users/" + who->uid + "/username", DbValue("n")).ok());
            ASSERT_TRUE(Put(*service, "production/analytics/" + who->uid + "/n", DbValue(1)).ok());
        }
        // Gives the game a record, which is what makes Reconcile keep its grants.
        ASSERT_TRUE(Put(*service, "production/games/" + game + "/id", DbValue(game)).ok());
    }
    struct Player {
        std::string uid;
        DbLogin login;
        std::shared_ptr<IDatabaseBackend> db;
    };
    // Ignores the present value and returns the same one however often the transaction calls it,
    // so it simply overwrites what the path names. A refusal comes back as the status.
    static DbStatus Put(IDatabaseBackend& db, const std::string& path, DbValue v) {
        DbValue out;
        return db.Transact(
            P(path), [&](const DbValue&) { return std::optional<DbValue>(v); }, &out);
    }
    static DbStatus Get(IDatabaseBackend& db, const std::string& path, DbValue* out = nullptr) {
        DbValue v;
        return db.Read(P(path), out ? out : &v);
    }
    // The player's client, signed in with its login.
    IDatabaseBackend& As(Player& who) {
        if (!who.db) {
            who.db = env.Client();
            // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a
            // failed login the client is still returned and the caller's own checks fail too.
            EXPECT_TRUE(who.db->SetLogin(who.login).ok()) << who.login.user;
        }
        return *who.db;
    }
    // Needed before a restart, so that the next As opens a new client and signs in again.
    void Forget() {
        for (auto* who : {&a, &b, &c}) who->db.reset();
    }

    // Declared first and so destroyed last: the service and the players' clients go while their
    // server or database is still there.
    Env env;
    std::shared_ptr<IDatabaseBackend> service;
    Player a, b, c;
    std::string game;
};

using Backends = ::testing::Types<EmbeddedEnv, RedisEnv, ClusterEnv>;
TYPED_TEST_SUITE(AccessConformance, Backends);

TYPED_TEST(AccessConformance, APlayerReachesItsOwnRecordsTheQueuesAndItsGrantedGamesOnly) {
    // The fixture is a template, so its members can be named only through `this`; `t` keeps that
    // short.
    auto& t = *this;
    ASSERT_TRUE(t.env.Access().Grant(t.a.uid, {"games/" + t.game, "alives/" + t.game}).ok());
    ASSERT_TRUE(t.env.Access().Grant(t.b.uid, {"games/" + t.game, "alives/" + t.game}).ok());
    enum Op { Read, Write };
    struct Case {
        const char* who;
        Op op;
        std::string path;
        bool allowed;
    };
    const std::string A = t.a.uid, B = t.b.uid, G = t.game;
    // Several refused rows differ from an allowed path by one detail: "games/<G>x" would pass if a
    // grant matched by prefix, "users/<B>x" if a known id opened longer ones, and "users/count" if
    // any name below users counted as the player's own.
    const std::vector<Case> cases{
        {"A", Write, "production/users/" + A + "/level", true},
        {"A", Read, "production/users/" + A, true},
        {"A", Write, "production/analytics/" + A + "/n", true},
        {"A", Write, "production/queue/r1/" + A + "/uid", true},
        {"A", Read, "production/queue/r1", true},
        {"A", Write, "production/users/" + B + "/currentGame", false},
        {"A", Write, "production/users/" + B, false},
        {"A", Read, "production/users/" + B, false},
        {"A", Read, "production/users/" + B + "/username", false},
        {"A", Write, "production/analytics/" + B + "/n", false},
        {"A", Read, "production/analytics/" + B, false},
        // An id read off a list (the players of a queue, a leaderboard) opens nothing.
        {"A", Read, "production/users/" + B + "x", false},
        {"A", Read, "production/users", false},
        {"A", Write, "production/users/count", false},
        {"A", Write, "production/games/" + G + "x/data", false},
        {"A", Write, "production/games/" + G + "/data/player", true},
        {"B", Write, "production/games/" + G + "/data/turn", true},
        {"A", Write, "production/alives/" + G + "/" + A, true},
        {"B", Read, "production/alives/" + G, true},
        {"C", Write, "production/games/" + G + "/data/player", false},
        {"C", Read, "production/games/" + G, false},
        {"C", Write, "production/alives/" + G + "/x", false},
    };
    for (const auto& k : cases) {
        auto& who = std::string(k.who) == "A" ? t.a : std::string(k.who) == "B" ? t.b : t.c;
        DbStatus st = k.op == Read ? t.Get(t.As(who), k.path)
                                   : t.Put(t.As(who), k.path, DbValue(std::string(k.who)));
        EXPECT_EQ(st.ok(), k.allowed) << k.who << (k.op == Read ? " reads " : " writes ") << k.path
                                      << ": " << st.message;
    }
    // What was refused changed nothing.
    DbValue bUser;
    ASSERT_TRUE(t.Get(*t.service, "production/users/" + B, &bUser).ok());
    // The refused write of B's whole record would have replaced it with the text "A", so username
    // still being "n" covers that row, and the null currentGame covers the row for that field.
    EXPECT_TRUE(bUser.At({"currentGame"}).IsNull());
    EXPECT_EQ(bUser.At({"username"}).AsString(), "n");
    // A collection query is the account service's.
    DbValue out;
    EXPECT_FALSE(t.As(t.a).QueryEqual(P("production/users"), "facebookID", DbValue("f"), &out).ok());
}

TYPED_TEST(AccessConformance, AGameIsReachedOnlyWhileGranted) {
    auto& t = *this;
    const std::string path = "production/games/" + t.game + "/data/player";
    // This signs A in before any grant exists. The same client is used to the end, so the grant
    // and the revoke must both reach a login that is already connected.
    EXPECT_FALSE(t.Put(t.As(t.a), path, DbValue("a")).ok());
    ASSERT_TRUE(t.env.Access().Grant(t.a.uid, {"games/" + t.game, "alives/" + t.game}).ok());
    // Granting again changes nothing.
    ASSERT_TRUE(t.env.Access().Grant(t.a.uid, {"games/" + t.game}).ok());
    // "games/" was granted twice but is listed once, and the list is sorted, "alives" before
    // "games".
    EXPECT_EQ(t.env.Access().Grants(t.a.uid),
              (std::vector<std::string>{"alives/" + t.game, "games/" + t.game}));
    EXPECT_TRUE(t.Put(t.As(t.a), path, DbValue("a")).ok());
    ASSERT_TRUE(t.env.Access().Revoke(t.a.uid, {"games/" + t.game, "alives/" + t.game}).ok());
    EXPECT_TRUE(t.env.Access().Grants(t.a.uid).empty());
    EXPECT_FALSE(t.Put(t.As(t.a), path, DbValue("a2")).ok());
    EXPECT_FALSE(t.Get(t.As(t.a), path).ok());
    // Malformed grants are refused, never widened into patterns.
    for (const char* bad : {"games/*", "games/a b", "games", "games/x/y", "users/*"})
        EXPECT_FALSE(t.env.Access().Grant(t.a.uid, {bad}).ok()) << bad;
    // A well-formed grant still needs a player whose login exists.
    EXPECT_FALSE(t.env.Access().Grant("nobody" + t.a.uid, {"games/" + t.game}).ok());
}

TYPED_TEST(AccessConformance, LoginsAreCheckedAndASecondDeviceKeepsTheFirst) {
    auto& t = *this;
    // A fresh client reaches nothing until it signs in.
    auto fresh = t.env.Client();
    EXPECT_FALSE(t.Get(*fresh, "production/users/" + t.a.uid).ok());
    // The queue is open to every signed-in player, so this shows that the newcomer's login has
    // less than any player's.
    EXPECT_FALSE(t.Put(*fresh, "production/queue/r1/x/uid", DbValue("x")).ok());
    // A wrong password is refused (its text nowhere) and the client stays the newcomer.
    DbStatus st = fresh->SetLogin({t.a.login.user, "wrong-password-text"});
    // The code is compared, and not just ok(), so a failure for some other reason does not pass as
    // a refused password.
    EXPECT_EQ(st.code, DbErrorCode::Invalid) << st.message;
    EXPECT_EQ(st.message.find("wrong-password-text"), std::string::npos);
    EXPECT_FALSE(t.Get(*fresh, "production/users/" + t.a.uid).ok());
    // Another player's password does not open A's login.
    EXPECT_FALSE(fresh->SetLogin({t.a.login.user, t.b.login.password}).ok());
    // A second device: a second password; the first stays valid.
    EXPECT_TRUE(t.env.Access().HasPlayerLogin(t.a.uid));
    EXPECT_FALSE(t.env.Access().HasPlayerLogin(t.a.uid + "nobody"));
    DbLogin second;
    ASSERT_TRUE(t.env.Access().CreatePlayerLogin(t.a.uid, &second).ok());
    EXPECT_NE(second.password, t.a.login.password);
    auto device2 = t.env.Client();
    ASSERT_TRUE(device2->SetLogin(second).ok());
    EXPECT_TRUE(t.Put(*device2, "production/users/" + t.a.uid + "/level", DbValue(2)).ok());
    // A's own client is opened only here, after the second password was made, so this is a new
    // sign-in with the first one and not an old connection living on.
    EXPECT_TRUE(t.Put(t.As(t.a), "production/users/" + t.a.uid + "/level", DbValue(3)).ok());
    // A client that signs in as someone else loses what the first login reached.
    ASSERT_TRUE(device2->SetLogin(t.b.login).ok());
    EXPECT_FALSE(t.Put(*device2, "production/users/" + t.a.uid + "/level", DbValue(4)).ok());
    EXPECT_TRUE(t.Put(*device2, "production/users/" + t.b.uid + "/level", DbValue(4)).ok());
}

// Values one listener heard, waited for without a timer.
struct Heard {
    std::mutex m;
    std::condition_variable cv;
    std::vector<long long> values;
    // Called from the listener's side while the test waits, so the lock guards the list. An absent
    // value is kept as -1.
    void Add(const DbValue& v) {
        std::lock_guard lock(m);
        values.push_back(v.AsInt(-1));
        cv.notify_all();
    }
    // Looks through everything heard so far, so a value that came before the call counts as well.
    // The 30 seconds are only an upper bound; the wait ends as soon as the value is there.
    bool WaitFor(long long v) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 30s, [&] {
            return std::find(values.begin(), values.end(), v) != values.end();
        });
    }
    // Does not wait, so a false answer means something only after a later event has been waited
    // for.
    bool Saw(long long v) {
        std::lock_guard lock(m);
        return std::find(values.begin(), values.end(), v) != values.end();
    }
};

TYPED_TEST(AccessConformance, ListenersFollowTheLoginTheClientActsAs) {
    auto& t = *this;
    const std::string aLevel = "production/users/" + t.a.uid + "/level";
    const std::string bLevel = "production/users/" + t.b.uid + "/level";
    ASSERT_TRUE(t.Put(*t.service, aLevel, DbValue(1)).ok());
    ASSERT_TRUE(t.Put(*t.service, bLevel, DbValue(1)).ok());
    // This is the client cached in `t.a`, so after the SetLogin below As(t.a) would act as B.
    auto& client = t.As(t.a);
    Heard heardA, heardB;
    auto wa = client.Watch(P(aLevel), [&](const DbValue& v) { heardA.Add(v); });
    // Hearing the present value first shows that the listener is in place before the next write.
    ASSERT_TRUE(heardA.WaitFor(1));
    ASSERT_TRUE(t.Put(*t.service, aLevel, DbValue(5)).ok());
    ASSERT_TRUE(heardA.WaitFor(5));
    // The same client signs in as B: A's record goes quiet, B's is heard.
    ASSERT_TRUE(client.SetLogin(t.b.login).ok());
    auto wb = client.Watch(P(bLevel), [&](const DbValue& v) { heardB.Add(v); });
    ASSERT_TRUE(heardB.WaitFor(1));
    ASSERT_TRUE(t.Put(*t.service, aLevel, DbValue(6)).ok());
    ASSERT_TRUE(t.Put(*t.service, bLevel, DbValue(7)).ok());
    ASSERT_TRUE(t.Put(*t.service, bLevel, DbValue(8)).ok());
    EXPECT_TRUE(heardB.WaitFor(8));
    // The 6 was written before the 7 and the 8, so once B's listener has heard 8, A's had its
    // chance to hear 6. That replaces a fixed sleep.
    EXPECT_FALSE(heardA.Saw(6));
    // The client lives on in the fixture after this body ends, while the callbacks refer to the
    // two local Heard objects, so both watches end here.
    client.Unwatch(wa);
    client.Unwatch(wb);
}

TYPED_TEST(AccessConformance, RawCommandsOnAnotherPlayersKeysAreRefused) {
    auto& t = *this;
    if (!TypeParam::kRaw) GTEST_SKIP() << "the embedded database takes no raw commands";
    // The braces are the cluster's hash tag: only the text inside picks the slot, so a record and
    // its ":h" history are served by the same node and one command can name both.
    const std::string bKey = t.env.prefix + "{production/users/" + t.b.uid + "}";
    const std::string aKey = t.env.prefix + "{production/users/" + t.a.uid + "}";
    const std::string index = t.env.prefix + "i:{production/users}:facebookID:\"f1\"";
    // The second game_commit row pairs A's own record with B's history: a command is allowed only
    // if the login may use every key it names. The SADD row tries the index with A's own id, which
    // is refused as well.
    const std::vector<std::vector<std::string>> refused{
        {"PEXPIRE", bKey, "1"},
        {"PEXPIRE", bKey + ":h", "1"},
        {"HSET", bKey, "v", "9"},
        {"HDEL", bKey, "j"},
        {"HGET", bKey, "j"},
        {"SREM", t.env.prefix + "m:{production/users}", t.b.uid},
        {"SREM", index, t.b.uid},
        {"SADD", index, t.a.uid},
        {"FCALL_RO", "game_read", "1", bKey},
        {"FCALL", "game_commit", "2", bKey, bKey + ":h", "1", "{}", "64", "0"},
        {"FCALL", "game_commit", "2", aKey, bKey + ":h", "1", "{}", "64", "0"},
        {"SSUBSCRIBE", bKey},
        {"XRANGE", t.env.prefix + "analytics:stream", "-", "+"},
    };
    for (const auto& cmd : refused)
        EXPECT_EQ(t.env.Raw(t.a.login, cmd).rfind("NOPERM", 0), 0u) << cmd[0] << " " << cmd[1];
    // Its own keys answer (the seal, not the rules, guards their contents).
    EXPECT_EQ(t.env.Raw(t.a.login, {"HGET", aKey, "v"}).rfind("NOPERM", 0), std::string::npos);
    // A player may add its id to this set, though the SREM above shows that it may not take one
    // out. Only the absence of NOPERM is checked, not the reply itself.
    EXPECT_EQ(t.env.Raw(t.a.login, {"SADD", t.env.prefix + "m:{production/users}", t.a.uid})
                  .rfind("NOPERM", 0),
              std::string::npos);
    // B's record is as the service wrote it.
    DbValue bUser;
    ASSERT_TRUE(t.Get(*t.service, "production/users/" + t.b.uid, &bUser).ok());
    EXPECT_EQ(bUser.At({"username"}).AsString(), "n");
}

TYPED_TEST(AccessConformance, LoginsAndGrantsSurviveARestart) {
    auto& t = *this;
    ASSERT_TRUE(t.env.Access().Grant(t.a.uid, {"games/" + t.game, "alives/" + t.game}).ok());
    if constexpr (TypeParam::kRaw) {
        // Saved by hand so that the grants made just above are stored before Restart stops the
        // servers, whenever the service would have saved by itself.
        ASSERT_TRUE(t.env.access->SaveNow().ok());
    }
    t.Forget();
    ASSERT_TRUE(t.env.Restart());
    // The embedded form's old service still points to the database object from before the restart,
    // so it has to be fetched again.
    t.service = t.env.Service();
    EXPECT_TRUE(t.env.Access().HasPlayerLogin(t.a.uid));
    EXPECT_EQ(t.env.Access().Grants(t.a.uid).size(), 2u);
    EXPECT_TRUE(t.Put(t.As(t.a), "production/games/" + t.game + "/data/turn", DbValue(1)).ok());
    EXPECT_FALSE(t.Put(t.As(t.c), "production/games/" + t.game + "/data/turn", DbValue(2)).ok());
    // C's login works on its own record, so the refusal on the line before comes from the missing
    // grant and not from a lost login.
    EXPECT_TRUE(t.Put(t.As(t.c), "production/users/" + t.c.uid + "/level", DbValue(2)).ok());
}

TYPED_TEST(AccessConformance, ReconcileBringsNodesBackInLineAndDropsGrantsOfGamesGone) {
    auto& t = *this;
    if constexpr (TypeParam::kRaw) {
        // An id for which no game record is ever written.
        const std::string gone = NewId();
        ASSERT_TRUE(t.env.Access()
                        .Grant(t.a.uid, {"games/" + t.game, "games/" + gone, "alives/" + gone})
                        .ok());
        // Every node lost the login (an ACL file older than the last changes).
        t.env.AdminAll({"ACL", "DELUSER", "p:" + t.a.uid});
        // The password is right, so this failure shows that the user really is gone from the node.
        EXPECT_FALSE(t.env.Client()->SetLogin(t.a.login).ok());
        std::size_t logins = 0;
        ASSERT_TRUE(t.env.access->Reconcile(&logins).ok());
        // At least A, B and C. The cluster is shared and may hold logins of earlier tests, so the
        // number is not exact.
        EXPECT_GE(logins, 3u);
        // The grants come back although no node had the user any more, so they are restored from a
        // copy kept apart from the nodes' users. Both grants for the game without a record are
        // dropped on the way.
        EXPECT_EQ(t.env.Access().Grants(t.a.uid), (std::vector<std::string>{"games/" + t.game}));
        // A signs in here for the first time in this test, with the password from SetUp, so
        // Reconcile must have brought back the password along with the grant.
        EXPECT_TRUE(t.Put(t.As(t.a), "production/games/" + t.game + "/data/turn", DbValue(1)).ok());
        EXPECT_FALSE(t.Put(t.As(t.a), "production/games/" + gone + "/data/turn", DbValue(1)).ok());
    } else {
        GTEST_SKIP() << "the embedded table is the only copy of its rules";
    }
}

}  // namespace
