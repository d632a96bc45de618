// The shipped server as the operator runs it (config/redis/start-redis.sh):
// acknowledged writes survive a clean shutdown and a crash, the service logins
// runs no code of its own, and values written around the server's functions
// never reach another client as committed ones.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "engine/Log.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisAccessControl.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/SharedRecordService.h"
#include "platform/database/TestRedisCluster.h"
#include "platform/database/TestRedisServer.h"

extern char** environ;

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Test-only secrets.
constexpr const char* kMatcherPassword = "durability-matcher-secret";
constexpr const char* kAccountsPassword = "durability-accounts-secret";
constexpr const char* kNewcomerPassword = "durability-newcomer-secret";
constexpr const char* kAdminPassword = "durability-admin-secret";

// Replies are allocated by hiredis and have to go back through its own free function, not delete.
struct ReplyFree {
    void operator()(redisReply* r) const {
        if (r) freeReplyObject(r);
    }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// One raw connection under a given login. It goes around RedisBackend, so a test can send commands
// the client would never send and see the server's bare answer.
class Login {
  public:
    Login(int port, const char* user, const char* pass) {
        c_ = redisConnect("127.0.0.1", port);
        if (c_ && !c_->err) Run({"AUTH", user, pass});
    }
    ~Login() {
        if (c_) redisFree(c_);
    }
    // Tells only that the connection stands. A refused AUTH is an ordinary error reply and leaves
    // err unset, so a wrong password shows up in the answers to later commands.
    bool ok() const { return c_ && !c_->err; }
    // The reply as text: strings, status, errors and integers.
    std::string Run(const std::vector<std::string>& args) {
        // Pointers with lengths keep arguments binary-safe: spaces, quotes and zero bytes arrive
        // unchanged. The pointers refer into args, which outlives the call.
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        Reply r(static_cast<redisReply*>(
            redisCommandArgv(c_, static_cast<int>(args.size()), argv.data(), lens.data())));
        // hiredis returns null once the connection has failed, and that context can't be used
        // again. The tests match this text where the server may hang up before it answers.
        if (!r) return "<no reply>";
        // Integers carry no text, so they are handled first: a PTTL of -1 becomes "-1". Errors do
        // carry text and come back like strings, which lets callers look for NOPERM or ERR at the
        // start. A nil reply becomes "".
        if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
        if (r->str) return std::string(r->str, r->len);
        return r->type == REDIS_REPLY_ARRAY ? "<array>" : "";
    }

    // Every string of the reply, nested arrays flattened.
    std::vector<std::string> RunFlat(const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        Reply r(static_cast<redisReply*>(
            redisCommandArgv(c_, static_cast<int>(args.size()), argv.data(), lens.data())));
        std::vector<std::string> out;
        // A std::function because the lambda calls itself. A stream entry is an array of its id
        // and an array of fields and values, so flattening yields id, field, value in that order.
        // Integers and nils are left out, and a lost connection gives an empty list.
        std::function<void(const redisReply*)> add = [&](const redisReply* e) {
            if (!e) return;
            if (e->type == REDIS_REPLY_ARRAY)
                for (size_t i = 0; i < e->elements; ++i) add(e->element[i]);
            else if (e->str)
                out.emplace_back(e->str, e->len);
        };
        add(r.get());
        return out;
    }

  private:
    redisContext* c_ = nullptr;
};

// config/redis/start-redis.sh on a private folder and port.
class StartScript {
  public:
    StartScript() {
        std::random_device rd;
        // The process id and a random number keep apart the folders of test programs running side
        // by side and of several servers within one program.
        dir_ = std::filesystem::temp_directory_path() /
               ("game-start-redis-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        TestRedisServer probe;  // only for a free port
        // Chosen once and kept for the object's whole life, so a second Start comes up on the same
        // port and clients that are still open can find the server again.
        port_ = probe.Port();
    }
    // The server has to be gone before its folder is removed, or it could still write there. The
    // error code form of remove_all keeps a failed removal from throwing out of the destructor.
    ~StartScript() {
        Kill();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Runs the script with a data folder, port and log file of its own, and returns true only once
    // the server is usable. It may be called again after Shutdown or Kill: the folder stays, so
    // the new server finds the data of the old one. It returns false if bash can't be started or
    // 15 seconds pass.
    bool Start() {
        std::string script = (TestRedisServer::ConfigDir() / "start-redis.sh").string();
        std::string data = (dir_ / "data").string();
        std::string port = std::to_string(port_);
        std::string log = (dir_ / "server.log").string();
        std::filesystem::create_directories(dir_);
        // The script gets just these variables, nothing else from the test's environment. PATH is
        // passed on so that it can find its programs.
        std::vector<std::string> env{std::string("GAME_REDIS_MATCHER_PASSWORD=") + kMatcherPassword,
                                     std::string("GAME_REDIS_ACCOUNTS_PASSWORD=") + kAccountsPassword,
                                     std::string("GAME_REDIS_NEWCOMER_PASSWORD=") + kNewcomerPassword,
                                     std::string("GAME_REDIS_ADMIN_PASSWORD=") + kAdminPassword,
                                     "PATH=" + std::string(std::getenv("PATH"))};
        // The list points into the strings of env, so env must not change from here until the
        // spawn. The null at the end marks where the list stops.
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string bash = "bash", portOpt = "--port", logOpt = "--logfile";
        char* argv[] = {bash.data(), script.data(), data.data(), portOpt.data(),
                        port.data(), logOpt.data(), log.data(),  nullptr};
        if (posix_spawnp(&pid_, "bash", nullptr, nullptr, argv, envp.data()) != 0) return false;
        // Up once the game login can call the functions.
        auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            // A new connection for each try, since a hiredis context whose connect was refused
            // stays failed. An array as the answer proves three things at once: the server
            // listens, the login exists and the functions are loaded.
            Login game(port_, "matcher", kMatcherPassword);
            if (game.ok() && game.Run({"FCALL_RO", "game_read", "1", "game:{probe}"}) ==
                                 "<array>")
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // SHUTDOWN by the admin: the script ends with the server.
    void Shutdown() {
        {
            // The inner block closes this connection before the wait begins. A successful SHUTDOWN
            // sends no reply, so the result says nothing and is dropped.
            Login admin(port_, "admin", kAdminPassword);
            admin.Run({"SHUTDOWN"});
        }
        Reap();
    }
    // The server dies at once; the script follows it.
    void Kill() {
        if (pid_ <= 0) return;
        {
            // pid_ belongs to the spawned script, so the server is asked for its own process id.
            Login admin(port_, "admin", kAdminPassword);
            std::string info = admin.Run({"INFO", "server"});
            // "process_id:" is 11 characters long, so at + 11 is the first digit, and atol stops
            // at the end of the line. If the server no longer answers, nothing is found and only
            // Reap is left to end the script.
            auto at = info.find("process_id:");
            if (at != std::string::npos)
                ::kill(static_cast<pid_t>(std::atol(info.c_str() + at + 11)), SIGKILL);
        }
        Reap();
    }
    int Port() const { return port_; }
    // What a RedisBackend needs to connect as the game's login. The short times keep tests quick:
    // a dead server is noticed after 300 ms, and listeners poll every 200 ms, which the
    // forged-write test counts on.
    RedisSettings Game() const {
        RedisSettings s = *RedisSettings::FromUrl("redis://127.0.0.1:" + std::to_string(port_),
                                                  nullptr);
        s.user = "matcher";
        s.password = kMatcherPassword;
        s.connectTimeout = 300ms;
        s.watchPollInterval = 200ms;
        return s;
    }

  private:
    // Collects the script so that no zombie process stays behind. If it hasn't ended after 10
    // seconds it is killed, and the second waitpid may then block because the end is certain.
    void Reap() {
        if (pid_ <= 0) return;
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        // With WNOHANG, 0 means the script is still running. Its process id or an error ends the
        // loop.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        // Marks that nothing runs, so a later Kill, such as the one in the destructor, returns at
        // once and signals no process.
        pid_ = -1;
    }
    std::filesystem::path dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// The text must be a valid path without a trailing slash, because the result is used without a
// check.
DbPath P(const std::string& s) {
    return *DbPath::Parse(s, false, nullptr);
}

// Writes v whatever is stored: the function given to Transact ignores the present value. The
// status tells whether the write was acknowledged.
DbStatus SetInt(IDatabaseBackend& db, const std::string& path, long long v) {
    DbValue out;
    return db.Transact(
        P(path), [v](const DbValue&) { return std::optional<DbValue>(DbValue(v)); }, &out);
}

// -2 stands for a failed read and -1 for a value that isn't a number. The tests write positive
// numbers, so neither can pass for a stored one.
long long ReadInt(IDatabaseBackend& db, const std::string& path) {
    DbValue v;
    if (!db.Read(P(path), &v).ok()) return -2;
    return v.AsInt(-1);
}

// Values a listener heard, in order.
struct Heard {
    // Watch callbacks may come from a thread of the backend while the test reads, so values is
    // touched only under this lock, and Get hands out a copy.
    std::mutex m;
    std::vector<long long> values;
    void Add(const DbValue& v) {
        std::lock_guard lock(m);
        values.push_back(v.AsInt(-1));
    }
    std::vector<long long> Get() {
        std::lock_guard lock(m);
        return values;
    }
    // Looks only at the newest value, so a value that is soon followed by another can be missed.
    // Wait for the last one written, and use Get to check those before it.
    bool WaitFor(long long v) {
        auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto got = Get();
            if (!got.empty() && got.back() == v) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
};

// Strictly increasing: a value heard twice in a row fails as well as one out of order. Lists of
// none or one pass.
bool Increasing(const std::vector<long long>& v) {
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] <= v[i - 1]) return false;
    return true;
}

// A server stopped for a restart must find its port free again: a port the kernel may hand
// to any outgoing connection on the machine meanwhile (or to another server bound to port
// 0) would make the restart fail.
TEST(TestServers, PortsLieBelowTheKernelsEphemeralRange) {
    const int low = TestRedisServer::EphemeralPorts().first;
    for (int i = 0; i < 20; ++i) {
        TestRedisServer server;
        EXPECT_GT(server.Port(), 0);
        EXPECT_LT(server.Port(), low);
    }
    TestRedisCluster cluster;
    for (int i = 0; i < TestRedisCluster::kNodes; ++i) {
        EXPECT_GT(cluster.Port(i), 0);
        // A cluster node also listens on its client port plus 10000 for the bus, so that port has
        // to lie below the range too. With a range starting at 32768, a client port may be at most
        // 22767.
        EXPECT_LT(cluster.Port(i) + 10000, low) << "the bus port of node " << i;
    }
}

// start-redis.sh writes the fixed logins from the template at every start and
// keeps the players' logins the server saved, with their grants.
TEST(ShippedServer, PlayersLoginsSurviveARestartOfTheScript) {
    if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    StartScript server;
    ASSERT_TRUE(server.Start());
    DbLogin player;
    {
        // The inner block destroys the access object before the server is stopped, so the login
        // and the grant are complete by then.
        RedisAccessControl access(server.Game());
        ASSERT_TRUE(access.CreatePlayerLogin("keep1", &player).ok());
        ASSERT_TRUE(access.Grant("keep1", {"games/kept"}).ok());
    }  // its last changes saved
    server.Shutdown();
    ASSERT_TRUE(server.Start());
    // The game's writes go to the shared records' writer, as the accounts
    // executable runs it.
    RedisSettings writerLogin = server.Game();
    writerLogin.user = "accounts";
    writerLogin.password = kAccountsPassword;
    SharedRecordService writer(std::make_shared<RedisBackend>(writerLogin),
                               std::make_shared<RedisAccessControl>(writerLogin));
    writer.Start();
    // From here on the test acts as the player, with the password handed out before the restart.
    // If the script had dropped the saved login, these writes would fail.
    RedisSettings s = server.Game();
    s.user = player.user;
    s.password = player.password;
    RedisBackend db(s);
    {
        DbStatus st = SetInt(db, "production/games/kept/n", 1);
        EXPECT_TRUE(st.ok()) << st.message;
    }
    // The only grant was for games/kept, yet the player may write the user record of its own name.
    // That of keep2 stays closed.
    EXPECT_TRUE(SetInt(db, "production/users/keep1/level", 2).ok());
    EXPECT_FALSE(SetInt(db, "production/users/keep2/level", 2).ok());
}

TEST(ShippedServer, AcknowledgedWritesSurviveShutdownAndCrashUnderLoad) {
    if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    StartScript server;
    ASSERT_TRUE(server.Start());
    constexpr int kRecords = 20;
    auto path = [](int i) { return "production/games/g" + std::to_string(i) + "/n"; };
    // The last acknowledged value of each record, kept across all restarts in this test. It is
    // what the server must still hold afterwards.
    std::vector<long long> acked(kRecords, 0);
    // `count` writes at about 1,000 a second; `midway` runs after half of them.
    auto writeSome = [&](int count, std::function<void()> midway) {
        RedisBackend db(server.Game());
        int failures = 0;
        for (int n = 1; n <= count; ++n) {
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + 1ms);
            const int i = n % kRecords;
            // A refused write leaves acked as it was, so the next try on that record sends the
            // same number again and the sequence has no gaps.
            const long long value = acked[i] + 1;
            if (SetInt(db, path(i), value).ok())
                acked[i] = value;
            else
                ++failures;
            // Runs between two writes, never during one. No write is in flight when the server
            // dies, which is why the count of failures below can be exact.
            if (n == count / 2) midway();
        }
        return failures;
    };

    // A crash (SIGKILL) in the middle of the writes.
    int failures = writeSome(400, [&] { server.Kill(); });
    EXPECT_EQ(failures, 200);  // the writes after the crash were refused
    ASSERT_TRUE(server.Start());
    {
        RedisBackend db(server.Game());
        for (int i = 0; i < kRecords; ++i) EXPECT_EQ(ReadInt(db, path(i)), acked[i]) << i;
    }

    // Listeners hear every later version in order, across a clean shutdown.
    RedisBackend listening(server.Game());
    Heard heard;
    listening.Watch(P(path(0)), [&](const DbValue& v) { heard.Add(v); });
    // Hearing the present value first proves the watch is up, so the writes that follow can't slip
    // by before it.
    ASSERT_TRUE(heard.WaitFor(acked[0]));
    // 100 writes over 20 records add 5 to each, which takes record 0 from 10 to 15.
    writeSome(100, [] {});
    ASSERT_TRUE(heard.WaitFor(acked[0]));
    server.Shutdown();
    ASSERT_TRUE(server.Start());
    {
        RedisBackend db(server.Game());
        for (int i = 0; i < kRecords; ++i) EXPECT_EQ(ReadInt(db, path(i)), acked[i]) << i;
        const long long before = acked[0];
        // Five writes after the restart take record 0 from 15 to 20. The listener was opened
        // before the shutdown and has to find the server again by itself.
        for (int k = 1; k <= 5; ++k) {
            ASSERT_TRUE(SetInt(db, path(0), before + k).ok());
            acked[0] = before + k;
        }
    }
    ASSERT_TRUE(heard.WaitFor(acked[0]));
    auto got = heard.Get();
    EXPECT_TRUE(Increasing(got));
    // The loop asks for 16 to 20, the values written after the restart. Increasing alone would
    // accept a listener that jumped straight to 20.
    for (long long k = acked[0] - 4; k <= acked[0]; ++k)
        EXPECT_NE(std::find(got.begin(), got.end(), k), got.end()) << "missed " << k;
}

// Gives each test a fresh shipped server and gathers what is logged meanwhile, so a test can check
// the reason given as well as the result.
class GameLogin : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
        ASSERT_TRUE(server.Start());
        previousSink = engine::SetLogSink([this](engine::LogLevel, std::string_view text) {
            // The sink runs on whichever thread logs, so the sink and Logged take the same lock.
            std::lock_guard lock(logMutex);
            logs.emplace_back(text);
        });
    }
    void TearDown() override { engine::SetLogSink(previousSink); }
    bool Logged(const std::string& part) {
        std::lock_guard lock(logMutex);
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    StartScript server;
    engine::LogSink previousSink;
    std::mutex logMutex;
    std::vector<std::string> logs;
};

TEST_F(GameLogin, RunsNoCodeOfItsOwn) {
    Login game(server.Port(), "matcher", kMatcherPassword);
    ASSERT_TRUE(game.ok());
    const std::vector<std::vector<std::string>> refused{
        {"EVAL", "return 1", "0"},
        {"EVAL", "while true do end", "0"},
        {"EVALSHA", "e0e1f9fabfc9d4800c877a703b823ac0578ff8db", "0"},
        {"SCRIPT", "LOAD", "return 1"},
        {"FUNCTION", "LOAD", "#!lua name=mine\nredis.register_function('f', function() end)"},
        {"FUNCTION", "DELETE", "game"},
        {"FUNCTION", "DUMP"},
        {"DEL", "game:{production/users/count}"},
    };
    // With position 0, rfind looks only at the start of the reply, and 0 means it begins with
    // NOPERM. Any other error would show that the command got past the permission check and failed
    // later. The endless loop is therefore refused before it can run.
    for (const auto& cmd : refused)
        EXPECT_EQ(game.Run(cmd).rfind("NOPERM", 0), 0u) << cmd[0] << " " << cmd[1];
    // The server still serves everyone.
    EXPECT_EQ(game.Run({"PING"}), "PONG");
}

TEST_F(GameLogin, ValuesOverTheLimitAreRefusedBeforeAnyWrite) {
    RedisBackend db(server.Game());
    ASSERT_TRUE(SetInt(db, "production/games/big/n", 1).ok());
    const std::string big(2 * 1024 * 1024, 'x');
    DbValue out;
    DbStatus st = db.Transact(
        P("production/games/big/n"),
        [&](const DbValue&) { return std::optional<DbValue>(DbValue(big)); }, &out);
    EXPECT_EQ(st.code, DbErrorCode::Invalid);
    // Around the client's own check, the server refuses as well: its
    // functions above their limit (256 KB), the server itself above a
    // megabyte.
    Login game(server.Port(), "matcher", kMatcherPassword);
    // 512 KB lies between the two limits: above that of the functions, below that of the server.
    // The argument gets through to game_commit and meets its own check.
    const std::string over(512 * 1024, 'x');
    // The 1 after the keys is the version the commit builds on. The record is at version 1 here,
    // so the size is the only ground for refusal.
    EXPECT_EQ(game.Run({"FCALL", "game_commit", "2", "game:{production/games/big}",
                        "game:{production/games/big}:h", "1", "\"" + over + "\"", "64", "0"})
                  .rfind("TOOLARGE", 0),
              0u);
    Login game2(server.Port(), "matcher", kMatcherPassword);
    // The server answers the oversized argument with a protocol error and
    // hangs up; while the client is still sending, the hang-up may come first.
    const std::string refused = game2.Run({"FCALL", "game_commit", "2", "game:{production/games/big}",
                                           "game:{production/games/big}:h", "1", "\"" + big + "\"", "64", "0"});
    EXPECT_TRUE(refused.rfind("ERR Protocol error", 0) == 0 || refused == "<no reply>") << refused;
    // None of the three oversized writes left a trace: the first value is still there.
    EXPECT_EQ(ReadInt(db, "production/games/big/n"), 1);
}

TEST_F(GameLogin, RawWritesNeverReachAnotherClientAsCommittedValues) {
    RedisBackend writer(server.Game());
    RedisBackend reader(server.Game());
    Login raw(server.Port(), "matcher", kMatcherPassword);
    // One way to write around the functions: the commands to send, and whether the record can
    // still be read afterwards. 666 marks a forged value and is never written properly.
    struct Row {
        const char* name;
        std::vector<std::vector<std::string>> forge;  // {key} stands for the record key
        bool recordLost;  // nothing sealed is left to read: reads of the record fail
    };
    // A forged hash reads as the last sealed entry of its history.
    const std::vector<Row> rows{
        {"history entry and notice",
         {{"XADD", "{key}:h", "2-1", "j", "{\"n\":666}", "m", "0"}, {"SPUBLISH", "{key}", "2"}},
         false},
        {"history entry with the sealed field of another version",
         {{"XADD", "{key}:h", "2-1", "j", "{\"n\":666}", "m", "{seal1}"},
          {"SPUBLISH", "{key}", "2"}},
         false},
        {"record value", {{"HSET", "{key}", "j", "{\"n\":666}"}, {"SPUBLISH", "{key}", "1"}}, false},
        {"record value and version",
         {{"HSET", "{key}", "v", "2", "j", "{\"n\":666}"},
          {"XADD", "{key}:h", "2-1", "j", "{\"n\":666}", "m", "{seal1}"},
          {"SPUBLISH", "{key}", "2"}},
         false},
        {"record removal", {{"HDEL", "{key}", "j"}, {"SPUBLISH", "{key}", "1"}}, false},
        {"record value with its history cut",
         {{"XADD", "{key}:h", "MAXLEN", "0", "*", "j", "{\"n\":666}"},
          {"HSET", "{key}", "j", "{\"n\":666}"},
          {"SPUBLISH", "{key}", "1"}},
         true},
    };
    int i = 0;
    for (const auto& row : rows) {
        // Each row has a record of its own, f0, f1 and so on, so the damage done by one can't
        // affect the next.
        const std::string path = "production/games/f" + std::to_string(i++) + "/n";
        // Cuts off "/n": production/games/f0/n gives game:{production/games/f0}. In a cluster only
        // the part in braces picks the slot, so the record and its history with ":h" stay
        // together.
        const std::string key = "game:{" + path.substr(0, path.size() - 2) + "}";
        ASSERT_TRUE(SetInt(writer, path, 1).ok());
        Heard heard;
        auto watch = reader.Watch(P(path), [&](const DbValue& v) { heard.Add(v); });
        ASSERT_TRUE(heard.WaitFor(1)) << row.name;
        Login admin(server.Port(), "admin", kAdminPassword);
        // The real seal of version 1. Rows put it on an entry for version 2 to show that a seal
        // copied from another version isn't accepted.
        const std::string seal1 = admin.Run({"HGET", key, "m"});
        // A copy of each command, since the placeholders are replaced in place and differ from row
        // to row.
        for (auto cmd : row.forge) {
            for (auto& a : cmd) {
                // Replaces just the 5 characters of {key}, so an ending such as ":h" stays.
                if (auto at = a.find("{key}"); at != std::string::npos) a.replace(at, 5, key);
                if (a == "{seal1}") a = seal1;
            }
            // The command must be allowed. A NOPERM here would mean nothing was forged, and the
            // checks below would pass without proving anything.
            EXPECT_EQ(raw.Run(cmd).rfind("NOPERM", 0), std::string::npos) << row.name;
        }
        std::this_thread::sleep_for(400ms);  // two listener polls
        DbValue read;
        DbStatus st = reader.Read(P(path), &read);
        if (row.recordLost) {
            EXPECT_FALSE(st.ok()) << row.name;
        } else {
            EXPECT_TRUE(st.ok()) << row.name;
            EXPECT_EQ(read.AsInt(-1), 1) << row.name;
        }
        // Applies to every row, also the one whose record is lost: the listener may hear nothing
        // more, but never the forged value.
        for (long long v : heard.Get()) EXPECT_NE(v, 666) << row.name;
        reader.Unwatch(watch);
    }
    EXPECT_TRUE(Logged("were not written through the game's functions; ignored"));
    EXPECT_TRUE(Logged("was not written through the game's functions"));
}

TEST_F(GameLogin, ACommitThatCannotCompleteChangesNothing) {
    RedisBackend db(server.Game());
    const std::string path = "production/games/half/n";
    const std::string key = "game:{production/games/half}";
    ASSERT_TRUE(SetInt(db, path, 1).ok());
    Login raw(server.Port(), "matcher", kMatcherPassword);
    // A history entry above the record's version is dropped by the next
    // commit, which goes through.
    raw.Run({"XADD", key + ":h", "9-1", "j", "{}", "m", "0"});
    EXPECT_TRUE(SetInt(db, path, 2).ok());
    Login admin(server.Port(), "admin", kAdminPassword);
    EXPECT_EQ(admin.Run({"HGET", key, "v"}), "2");
    EXPECT_EQ(admin.Run({"XLEN", key + ":h"}), "2");  // versions 1 and 2
    // A commit the server refuses (a history key that is not the record's
    // own) writes nothing.
    EXPECT_EQ(raw.Run({"FCALL", "game_commit", "2", key, key + ":x", "2", "{\"n\":3}", "64", "0"})
                  .rfind("ERR", 0),
              0u);
    // Neither half was written: no stray history appeared, and the record keeps both its version
    // and its value.
    EXPECT_EQ(admin.Run({"EXISTS", key + ":x"}), "0");
    EXPECT_EQ(admin.Run({"HGET", key, "v"}), "2");
    EXPECT_EQ(admin.Run({"HGET", key, "j"}), "{\"n\":2}");
}

TEST_F(GameLogin, RawValuesAndHistoriesAreBoundedInBytes) {
    const std::string key = "game:{production/games/bytes}";
    {
        // The server takes no value over a megabyte, whatever the command
        // (it answers with a protocol error and closes the connection).
        const std::string big(2 * 1024 * 1024, 'x');
        for (const auto& cmd : std::vector<std::vector<std::string>>{
                 {"HSET", key, "j", big}, {"XADD", key + ":h", "*", "j", big}}) {
            // A new connection for each command, because the server closes the one that sent too
            // much.
            Login raw(server.Port(), "matcher", kMatcherPassword);
            const std::string reply = raw.Run(cmd);
            EXPECT_TRUE(reply.rfind("ERR", 0) == 0 || reply == "<no reply>") << cmd[0] << ": " << reply;
        }
    }
    Login admin(server.Port(), "admin", kAdminPassword);
    // EXISTS counts the keys it finds, so 0 means that neither the record nor its history was
    // created.
    EXPECT_EQ(admin.Run({"EXISTS", key, key + ":h"}), "0");
    // Commits of values near the value limit: the history keeps the newest
    // within its byte bound (2 MiB by default), not 64 of them.
    RedisBackend db(server.Game());
    const std::string path = "production/games/bytes/blob";
    // 200 KB stays below the functions' limit of 256 KB, so each commit is accepted. Twenty of
    // them make about 4000 KB, nearly twice what the history may hold.
    constexpr std::size_t kValue = 200 * 1024;
    for (int i = 0; i < 20; ++i) {
        DbValue out;
        const std::string text(kValue, static_cast<char>('a' + i));
        ASSERT_TRUE(db.Transact(
                          P(path), [&](const DbValue&) { return std::optional<DbValue>(DbValue(text)); },
                          &out)
                        .ok())
            << i;
    }
    // Adds up ids, field names and values, so the sum is a little more than the values alone.
    std::size_t bytes = 0;
    for (const auto& part : admin.RunFlat({"XRANGE", key + ":h", "-", "+"})) bytes += part.size();
    EXPECT_LE(bytes, 2u * 1024 * 1024);
    // Guards against cutting too much. The bound is 2048 - 400 = 1648 KB, while ten entries
    // already take some 2000 KB.
    EXPECT_GE(bytes, 2u * 1024 * 1024 - 2 * kValue);  // as many as fit
    const auto top = admin.RunFlat({"XREVRANGE", key + ":h", "+", "-", "COUNT", "1"});
    ASSERT_FALSE(top.empty());
    // The entry id starts with the version: 20 commits on a new record end at version 20. The id
    // comes first in the flattened reply.
    EXPECT_EQ(top.front(), "20-1");  // the newest stays
}

TEST_F(GameLogin, AFullServerRefusesWritesAndSaysSo) {
    RedisBackend db(server.Game());
    ASSERT_TRUE(SetInt(db, "production/games/full/n", 1).ok());
    Login admin(server.Port(), "admin", kAdminPassword);
    // Any server already uses more than one byte, so from here it counts as full and refuses
    // writes that need memory.
    admin.Run({"CONFIG", "SET", "maxmemory", "1"});
    DbStatus st = SetInt(db, "production/games/full/n", 2);
    // Raised again before the checks, so the read below meets a server working as usual and shows
    // that the refused write changed nothing.
    admin.Run({"CONFIG", "SET", "maxmemory", "1gb"});
    EXPECT_EQ(st.code, DbErrorCode::Unavailable);  // kept, as a write made offline
    EXPECT_TRUE(Logged("out of memory"));
    EXPECT_EQ(ReadInt(db, "production/games/full/n"), 1);
}

TEST_F(GameLogin, FinishedGamesAndPresenceExpireAndAListenerFollowsARecordThatWentBack) {
    RedisBackend db(server.Game());
    Login admin(server.Port(), "admin", kAdminPassword);
    // Time left in milliseconds. Redis answers -1 for a key that never expires and -2 for one that
    // doesn't exist.
    auto ttl = [&](const std::string& key) { return std::atoll(admin.Run({"PTTL", key}).c_str()); };
    DbValue out;
    auto set = [&](const std::string& path, DbValue v) {
        return db.Transact(P(path), [v](const DbValue&) { return std::optional<DbValue>(v); },
                           &out);
    };
    // Having the flag isn't enough: while it is false the record has no expiry. Only the change to
    // true starts the week.
    ASSERT_TRUE(set("production/games/g1/data/gameFinished", DbValue(false)).ok());
    EXPECT_EQ(ttl("game:{production/games/g1}"), -1);
    ASSERT_TRUE(set("production/games/g1/data/gameFinished", DbValue(true)).ok());
    const long long week = 7LL * 24 * 3600 * 1000;
    // Record and history must expire together. The lower bound leaves a minute for the time that
    // passed since the write; the upper one is the full week of 604,800,000 ms.
    for (const char* key : {"game:{production/games/g1}", "game:{production/games/g1}:h"}) {
        EXPECT_GT(ttl(key), week - 60000) << key;
        EXPECT_LE(ttl(key), week) << key;
    }
    ASSERT_TRUE(set("production/alives/g1/time", DbValue(5LL)).ok());
    EXPECT_GT(ttl("game:{production/alives/g1}"), 0);
    ASSERT_TRUE(set("production/users/u1/level", DbValue(5LL)).ok());
    EXPECT_EQ(ttl("game:{production/users/u1}"), -1);

    // The record expires (here: removed by the operator) and is written anew
    // from version 1: a listener that saw version 3 follows it.
    Heard heard;
    for (long long v = 1; v <= 3; ++v) ASSERT_TRUE(SetInt(db, "production/games/g2/n", v).ok());
    RedisBackend listening(server.Game());
    listening.Watch(P("production/games/g2/n"), [&](const DbValue& v) { heard.Add(v); });
    ASSERT_TRUE(heard.WaitFor(3));
    admin.Run({"DEL", "game:{production/games/g2}", "game:{production/games/g2}:h"});
    RedisBackend fresh(server.Game());  // no cached version
    // Writes 40 at version 1, a lower version than the 3 the listener has seen. A listener that
    // waited only for higher versions would stay silent. The number differs from 1 to 3, so it
    // can't be mistaken for an old value.
    ASSERT_TRUE(SetInt(fresh, "production/games/g2/n", 40).ok());
    EXPECT_TRUE(heard.WaitFor(40));
}

// What a failover does when the replica had not received the last write yet:
// the record and its history go back to what they were when `Take` ran.
class LostWrite {
  public:
    LostWrite(int port, std::string key) : admin_(port, "admin", kAdminPassword), key_(key) {}
    // Call this before the writes that are to be lost. DUMP returns binary data, which Run keeps
    // whole because it copies by length.
    void Take() {
        record_ = admin_.Run({"DUMP", key_});
        history_ = admin_.Run({"DUMP", key_ + ":h"});
    }
    bool Lose() {
        // REPLACE is needed because both keys exist by now; without it RESTORE refuses. The 0
        // means no expiry. True only if both keys went back.
        return admin_.Run({"RESTORE", key_, "0", record_, "REPLACE"}) == "OK" &&
               admin_.Run({"RESTORE", key_ + ":h", "0", history_, "REPLACE"}) == "OK";
    }

  private:
    Login admin_;
    std::string key_, record_, history_;
};

TEST_F(GameLogin, AListenerHearsVersionsWrittenAgainAfterTheStoreLostThem) {
    struct Case {
        const char* record;
        int lost;         // versions heard, then lost
        bool atOnce;      // rewritten in one transaction: the listener reads them together
    } cases[] = {{"lost1", 1, false}, {"lost3", 3, false}, {"lost2once", 2, true}};
    for (const auto& c : cases) {
        const std::string record = std::string("production/games/") + c.record;
        const std::string key = "game:{" + record + "}";
        const std::string path = record + "/n";
        RedisBackend db(server.Game());
        ASSERT_TRUE(SetInt(db, path, 1).ok());
        ASSERT_TRUE(SetInt(db, path, 2).ok());
        LostWrite lost(server.Port(), key);
        // Taken at version 2, so Lose always brings the record back to version 2 with the value 2.
        lost.Take();
        RedisBackend listening(server.Game());
        Heard heard;
        listening.Watch(P(path), [&](const DbValue& v) { heard.Add(v); });
        ASSERT_TRUE(heard.WaitFor(2)) << c.record;
        for (int k = 1; k <= c.lost; ++k) {
            ASSERT_TRUE(SetInt(db, path, 2 + k).ok());
            // Waiting after each write makes sure the listener heard every version before it is
            // lost. With three lost versions it has heard 2, 3, 4, 5.
            ASSERT_TRUE(heard.WaitFor(2 + k)) << c.record;
        }
        ASSERT_TRUE(lost.Lose());
        // Other clients write the same versions anew.
        std::vector<long long> rewritten;
        // Ten times the lost value, so versions 3, 4, 5 now carry 30, 40, 50 and can be told from
        // what was heard under the same versions.
        for (int k = 1; k <= c.lost; ++k) rewritten.push_back(10 * (2 + k));
        if (c.atOnce) {
            Login admin(server.Port(), "admin", kAdminPassword);
            // Commands after MULTI are only queued, and EXEC runs them as one step, so the
            // listener can't read between the two commits. They build on versions 2 and 3 and
            // write 30 and 40.
            admin.Run({"MULTI"});
            for (int k = 0; k < c.lost; ++k)
                admin.Run({"FCALL", "game_commit", "2", key, key + ":h", std::to_string(2 + k),
                           "{\"n\":" + std::to_string(rewritten[k]) + "}", "64", "0"});
            EXPECT_EQ(admin.Run({"EXEC"}), "<array>");
        } else {
            // A new client that never saw the lost versions, so it builds on what the store holds
            // now.
            RedisBackend other(server.Game());
            for (long long v : rewritten) ASSERT_TRUE(SetInt(other, path, v).ok());
        }
        ASSERT_TRUE(heard.WaitFor(rewritten.back())) << c.record;
        // Each rewritten version reached the listener, in order, after what it
        // heard before the loss (the value the store went back to may come
        // between).
        auto got = heard.Get();
        // Removes the first value, 2, and the lost ones: 2, 3, 4, 5 for three lost versions. What
        // remains must be just the rewritten values, with no gap and no repeat.
        got.erase(got.begin(), got.begin() + 1 + c.lost);
        if (!got.empty() && got.front() == 2) got.erase(got.begin());
        EXPECT_EQ(got, rewritten) << c.record;
    }
}

TEST_F(GameLogin, AWriteOnAVersionTheStoreLostIsMadeOnWhatItHolds) {
    const std::string path = "production/games/lostcas/l";
    // Adds one item to the stored list. Unlike SetInt, the result depends on the value handed in,
    // so a stale one would show in the list.
    auto append = [](IDatabaseBackend& db, const std::string& path, const char* item) {
        DbValue out;
        return db.Transact(
            P(path),
            [item](const DbValue& stored) -> std::optional<DbValue> {
                // Lists are stored under numbered keys, so ReadForm is needed to get a list back.
                // Where nothing is stored yet, it starts from an empty one.
                DbValue cur = stored.ReadForm();
                DbValue::List l = cur.IsList() ? cur.AsList() : DbValue::List{};
                l.push_back(DbValue(std::string(item)));
                return DbValue(std::move(l));
            },
            &out);
    };
    RedisBackend db(server.Game());
    ASSERT_TRUE(append(db, path, "a").ok());
    LostWrite lost(server.Port(), "game:{production/games/lostcas}");
    lost.Take();
    ASSERT_TRUE(append(db, path, "b").ok());  // acknowledged, then lost
    ASSERT_TRUE(lost.Lose());
    RedisBackend other(server.Game());
    ASSERT_TRUE(append(other, path, "c").ok());  // takes the lost write's version
    // The first client still holds "b" at that version: its next write must
    // not replace "c".
    ASSERT_TRUE(append(db, path, "d").ok());
    DbValue stored;
    ASSERT_TRUE(other.Read(P(path), &stored).ok());
    std::vector<std::string> items;
    // Kept in a variable so that the list lives as long as the loop over it.
    const DbValue list = stored.ReadForm();
    for (const auto& v : list.AsList()) items.push_back(v.AsString());
    EXPECT_EQ(items, (std::vector<std::string>{"a", "c", "d"}));
}

}  // namespace

namespace {

TEST(OfflineQueue, IsOnlyTheOwnersWhateverTheUmask) {
    auto dir = std::filesystem::temp_directory_path() /
               ("game-offline-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    auto db = std::make_shared<platform::EmbeddedDatabase>();
    // With the database away the write can't be carried out, so it has to stay in the queue file
    // this test looks at.
    db->SetAvailable(false);
    // A umask of 0 takes no permission bits away, so the file's mode is exactly what the client
    // asks for. With a usual umask, a file created too openly could go unnoticed.
    const mode_t old = ::umask(0);
    {
        platform::DatabaseClientOptions options;
        options.offlineQueueFile = dir / "offline_writes.jsonl";
        // Drops the callbacks handed to it; the test looks only at the queue.
        options.deliver = [](std::function<void()>) {};
        platform::DatabaseClient client(db, options);
        client.Set("production/users/u1/level", platform::DbValue(3LL), {});
        // The write may reach the queue after Set has returned, so the count is polled for up to 5
        // seconds.
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (client.PendingWriteCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(client.PendingWriteCount(), 1u);
    }
    ::umask(old);
    // Exactly read and write for the owner, 0600. The client is closed by now, so this is the file
    // as it stays on disk.
    EXPECT_EQ(std::filesystem::status(dir / "offline_writes.jsonl").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::remove_all(dir);
}

}  // namespace
