// Claims in a queue record that no matcher wrote: the queue is written by clients too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "online/matcher/MatchingService.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"

using namespace platform;

namespace {

// The path must be well formed: the parse result is dereferenced without a check, and the null
// argument discards the reason for a failure.
DbPath P(const std::string& s) {
    return *DbPath::Parse(s, false, nullptr);
}

// The matchers of these tests and most of the forged claims share this secret, so a claim sealed
// with it gets past the seal check and only its contents can have it refused.
const std::string kSecret(64, 'c');

// Unlike an entry the app writes, this one already has its queuedAt stamp, because a claim holding
// an unstamped entry is refused.
DbValue Entry(const std::string& uid, std::int64_t queuedAt = 1'700'000'000'000) {
    return DbValue(DbValue::Map{{"uid", DbValue(uid)},
                                {"username", DbValue("Guest " + uid)},
                                {"photoURL", DbValue("")},
                                {"level", DbValue(3)},
                                {"exp", DbValue(40)},
                                {"boosterID", DbValue("Ovni")},
                                {"avatarName", DbValue("Dog001")},
                                {"countryCode", DbValue("")},
                                {"queuedAt", DbValue(static_cast<long long>(queuedAt))}});
}

// Replaces whatever is at the path, since the transaction ignores the current value. A null value
// clears the path, which is how a player's currentGame is reset below.
DbStatus Put(IDatabaseBackend& db, const std::string& path, const DbValue& value) {
    DbValue out;
    return db.Transact(P(path), [&](const DbValue&) { return std::optional(value); }, &out);
}

// Adds `claim` under "~claims"/`id` of queue `rank`, as a client's raw write does.
void PutClaim(IDatabaseBackend& db, const std::string& rank, const std::string& id,
              const DbValue& claim) {
    DbValue out;
    ASSERT_TRUE(db.Transact(
                      P("production/queue/" + rank),
                      [&](const DbValue& cur) -> std::optional<DbValue> {
                          // The queue is changed in place, so its players and the claims already
                          // in it stay. A queue that does not exist yet, like rank 5 in the forged
                          // claims test, starts as an empty map.
                          DbValue q = cur.IsMap() ? cur : DbValue(DbValue::Map{});
                          DbValue& claims = q.MutableMap()[MatchingService::CLAIMS];
                          if (!claims.IsMap()) claims = DbValue(DbValue::Map{});
                          claims.MutableMap()[id] = claim;
                          return q;
                      },
                      &out)
                    .ok());
}

// A database whose game records cannot be written while `refuseGames` is set: the
// matcher's claim stays open, as when it stops between the claim and the game.
class GamesRefused : public IDatabaseBackend {
  public:
    explicit GamesRefused(std::shared_ptr<IDatabaseBackend> db) : db_(std::move(db)) {}
    DbStatus Read(const DbPath& path, DbValue* out) override { return db_->Read(path, out); }
    DbStatus Transact(const DbPath& path, const TxFunction& fn, DbValue* committed) override {
        // Only writes below a games path fail. The claim goes to production/queue/3, which does
        // not match, so it is stored before the write of the game is turned away.
        if (refuseGames && path.ToString().find("/games/") != std::string::npos)
            return DbStatus::Error(DbErrorCode::Unavailable, "games refused by the test");
        return db_->Transact(path, fn, committed);
    }
    DbStatus QueryEqual(const DbPath& path, const std::string& child, const DbValue& value,
                        DbValue* out) override {
        return db_->QueryEqual(path, child, value, out);
    }
    std::uint64_t Watch(const DbPath& path, WatchFunction fn) override {
        return db_->Watch(path, std::move(fn));
    }
    void Unwatch(std::uint64_t id) override { db_->Unwatch(id); }
    DbStatus Ping() override { return db_->Ping(); }
    std::atomic<bool> refuseGames{true};

  private:
    std::shared_ptr<IDatabaseBackend> db_;
};

// Runs each test on a database of its own: the parameter is true for a Redis server and false for
// the embedded database.
class MatcherClaims : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            // A skip in SetUp also keeps the test body from running, so no test sees a null db_.
            if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
            server_ = std::make_unique<TestRedisServer>();
            ASSERT_TRUE(server_->Start());
            db_ = std::make_shared<RedisBackend>(*RedisSettings::FromUrl(server_->Url(), nullptr));
        } else {
            db_ = std::make_shared<EmbeddedDatabase>();
        }
    }
    // Every matcher built from these settings seals under the same secret, so a restarted one
    // accepts what the stopped one left behind.
    MatcherSettings Settings() const {
        MatcherSettings s;
        s.claimSecret = kSecret;
        return s;
    }
    // A claim of players `a` and `b` left open by a matcher that could not create its game.
    std::string OpenGenuineClaim(const std::string& a, const std::string& b, DbValue* claim) {
        DbValue queue(DbValue::Map{{a, Entry(a)}, {b, Entry(b)}});
        // Players arrive unstamped, as the app queues them. The matcher's own pass adds the
        // stamps, so the claim it seals holds the entries in the form a later matcher accepts.
        for (auto& [uid, e] : queue.MutableMap()) e.MutableMap().erase("queuedAt");
        EXPECT_TRUE(Put(*db_, "production/queue/3", queue).ok());
        // The wrapper stands in front of the same db_, so the open claim outlives the stopped
        // matcher and can be read directly below.
        auto refusing = std::make_shared<GamesRefused>(db_);
        MatchingService stopped(refusing, Settings());
        EXPECT_TRUE(stopped.RunOnce().empty());
        DbValue claims;
        EXPECT_TRUE(db_->Read(P(std::string("production/queue/3/") + MatchingService::CLAIMS), &claims).ok());
        EXPECT_EQ(claims.ChildrenCount(), 1u);
        // EXPECT_EQ records a failure but goes on, so this return keeps begin() from being
        // dereferenced on an empty map. Callers assert that the id is not empty.
        if (claims.ChildrenCount() != 1) return {};
        *claim = claims.AsMap().begin()->second;
        return claims.AsMap().begin()->first;
    }

    // Declared before db_ and so destroyed after it: the fixture lets go of its backend before the
    // server goes away.
    std::unique_ptr<TestRedisServer> server_;
    std::shared_ptr<IDatabaseBackend> db_;
};

// A matcher that starts over a queue holding forged claims beside a genuine
// interrupted one: it finishes the genuine claim, refuses and logs each forged
// one, drops it and creates nothing from it.
TEST_P(MatcherClaims, ForgedClaimsCreateNoGameAndAreLoggedEach) {
    DbValue genuine;
    const std::string genuineId = OpenGenuineClaim("g1", "g2", &genuine);
    ASSERT_FALSE(genuineId.empty());
    ASSERT_TRUE(genuine.At({"seal"}).IsString());

    const std::string id = "0123456789abcdef0123456789abcdef";
    auto claimOf = [](DbValue a, DbValue b, const std::string& first) {
        return DbValue(DbValue::Map{{"a", std::move(a)}, {"b", std::move(b)}, {"first", DbValue(first)}});
    };
    // The seal covers the rank, the id, both entries and the first player. A case that seals its
    // own contents with kSecret therefore has a matching seal and tests the check of the contents
    // alone.
    auto sealed = [&](const std::string& secret, const std::string& rank, const std::string& cid,
                      const DbValue& a, const DbValue& b, const std::string& first) {
        DbValue c = claimOf(a, b, first);
        c.MutableMap()["seal"] = DbValue(MatchingService::ClaimSeal(secret, rank, cid, a, b, first));
        return c;
    };
    DbValue padded = Entry("x1");
    padded.MutableMap()["extra"] = DbValue(std::string(500, 'x'));
    DbValue script = Entry("x1");
    script.MutableMap()["photoURL"] = DbValue("javascript:alert(1)");
    DbValue unstamped = Entry("x1");
    unstamped.MutableMap().erase("queuedAt");
    // One name is changed while the seal of the original entries is kept, so the seal no longer
    // fits what it covers.
    DbValue renamed = genuine;
    renamed.MutableMap()["a"].MutableMap()["username"] = DbValue("Someone else");
    // Every case differs from the others in its id, since the log is searched by id and rank. Most
    // replace the last character of the base id: substr(0, 31) + "2" ends in 2 instead of f. The
    // case with genuineId is told from the real claim by its rank, 5 instead of 3.
    const struct {
        const char* what;
        std::string rank, id;
        DbValue claim;
    } forged[] = {
        {"no seal", "3", id, claimOf(Entry("x1"), Entry("x2"), "x1")},
        {"a seal of zeros", "3", id.substr(0, 31) + "1",
         [&] {
             DbValue c = claimOf(Entry("x1"), Entry("x2"), "x1");
             c.MutableMap()["seal"] = DbValue(std::string(64, '0'));
             return c;
         }()},
        {"sealed under another secret", "3", id.substr(0, 31) + "2",
         sealed(std::string(64, 'd'), "3", id.substr(0, 31) + "2", Entry("x1"), Entry("x2"), "x1")},
        {"an id the matcher never makes", "3", "my-own-game",
         sealed(kSecret, "3", "my-own-game", Entry("x1"), Entry("x2"), "x1")},
        {"a 500-byte extra field", "3", id.substr(0, 31) + "3",
         sealed(kSecret, "3", id.substr(0, 31) + "3", padded, Entry("x2"), "x1")},
        {"a script for a photo", "3", id.substr(0, 31) + "4",
         sealed(kSecret, "3", id.substr(0, 31) + "4", script, Entry("x2"), "x1")},
        {"an entry never stamped", "3", id.substr(0, 31) + "5",
         sealed(kSecret, "3", id.substr(0, 31) + "5", unstamped, Entry("x2"), "x1")},
        {"a first player who is not in it", "3", id.substr(0, 31) + "6",
         sealed(kSecret, "3", id.substr(0, 31) + "6", Entry("x1"), Entry("x2"), "x9")},
        {"one player twice", "3", id.substr(0, 31) + "7",
         sealed(kSecret, "3", id.substr(0, 31) + "7", Entry("x1"), Entry("x1"), "x1")},
        {"the genuine seal under another id", "3", id.substr(0, 31) + "8", genuine},
        {"the genuine claim in another rank", "5", genuineId, genuine},
        {"the genuine seal over a changed entry", "5", id.substr(0, 31) + "9", renamed},
        {"not a record", "5", id.substr(0, 30) + "aa", DbValue("claim")},
    };
    // The claims for rank 3 join the genuine one in its queue, while those for rank 5 create a
    // queue that holds nothing but claims.
    for (const auto& f : forged) PutClaim(*db_, f.rank, f.id, f.claim);
    // The queue record lists its rank as any write does.
    std::vector<std::string> log;
    MatchingService restarted(db_, Settings());
    restarted.log = [&](const std::string& line) { log.push_back(line); };
    // One pass handles the open claims as well as the queued players, so the game finished from
    // the genuine claim is among those returned.
    const auto games = restarted.RunOnce();

    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].gameId, genuineId);
    DbValue stored;
    ASSERT_TRUE(db_->Read(P("production/games"), &stored).ok());
    EXPECT_EQ(stored.ChildrenCount(), 1u);
    EXPECT_TRUE(stored.Find({genuineId}));
    DbValue users;
    ASSERT_TRUE(db_->Read(P("production/users"), &users).ok());
    EXPECT_EQ(users.At({"g1", "currentGame"}).AsString(), genuineId);
    EXPECT_EQ(users.At({"g2", "currentGame"}).AsString(), genuineId);
    // x9 appears only as the first player of one claim, so a record for it would mean that field
    // was acted on.
    for (const char* uid : {"x1", "x2", "x9"}) EXPECT_FALSE(users.Find({uid})) << uid;
    for (const auto& f : forged) {
        int lines = 0;
        for (const auto& line : log)
            if (line.find("refused the forged claim of game '" + f.id + "' in queue " + f.rank) !=
                std::string::npos)
                ++lines;
        // Zero lines would mean a claim was dropped silently or accepted, and two that it was
        // handled twice.
        EXPECT_EQ(lines, 1) << f.what;
    }
    DbValue queues;
    ASSERT_TRUE(db_->Read(P("production/queue"), &queues).ok());
    for (const auto& [rank, queue] : queues.AsMap())
        EXPECT_FALSE(queue.Find({MatchingService::CLAIMS})) << "claims left in queue " << rank;
    // Nothing of a forged entry went back to a queue.
    for (const auto& [rank, queue] : queues.AsMap())
        for (const char* uid : {"x1", "x2"}) EXPECT_FALSE(queue.Find({uid})) << rank << " " << uid;
}

// A genuine claim written back after its game has finished assigns nobody again.
TEST_P(MatcherClaims, AnOldClaimOfAFinishedGameAssignsNobody) {
    DbValue genuine;
    const std::string id = OpenGenuineClaim("h1", "h2", &genuine);
    ASSERT_FALSE(id.empty());
    MatchingService matcher(db_, Settings());
    // This matcher writes to db_ directly, so it completes the claim that the refusing one left
    // open.
    ASSERT_EQ(matcher.RunOnce().size(), 1u);
    ASSERT_TRUE(Put(*db_, "production/games/" + id + "/data/gameFinished", DbValue(true)).ok());
    // Clearing both assignments makes a second assignment visible: had the old values stayed, the
    // check below could not tell them from new ones.
    for (const char* uid : {"h1", "h2"})
        ASSERT_TRUE(Put(*db_, std::string("production/users/") + uid + "/currentGame", DbValue()).ok());
    // The seal still fits, as rank, id and entries are unchanged. Only the state of the game tells
    // the matcher to leave the players alone.
    PutClaim(*db_, "3", id, genuine);

    std::vector<std::string> log;
    MatchingService restarted(db_, Settings());
    restarted.log = [&](const std::string& line) { log.push_back(line); };
    EXPECT_TRUE(restarted.RunOnce().empty());
    for (const char* uid : {"h1", "h2"}) {
        DbValue current;
        ASSERT_TRUE(db_->Read(P(std::string("production/users/") + uid + "/currentGame"), &current).ok());
        EXPECT_TRUE(current.IsNull()) << uid;
    }
    DbValue claims;
    ASSERT_TRUE(db_->Read(P(std::string("production/queue/3/") + MatchingService::CLAIMS), &claims).ok());
    EXPECT_TRUE(claims.IsNull());
    int lines = 0;
    // The comparison adds 1 for a matching line and 0 for another.
    for (const auto& line : log) lines += line.find("of a finished game") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, MatcherClaims, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Redis" : "Embedded"; });

// Photo addresses reach the other player's device: only web addresses pass.
TEST(MatcherEntries, APhotoAddressThatIsNotAWebAddressIsCleared) {
    // A refused address empties the field but keeps the entry, so the player can still be matched.
    // The scheme is compared in lower case only, and a space or a control byte anywhere refuses
    // the address. The empty string counts as kept because it is also the cleared value.
    const struct {
        const char* url;
        bool kept;
    } cases[] = {
        {"https://img.example.net/p/1.png", true},
        {"http://img.example.net/p/1.png", true},
        {"", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://a b/c.png", false},
        {"https://a/\x01.png", false},
        {"HTTPS://upper.example.net/", false},
    };
    for (const auto& c : cases) {
        DbValue e = Entry("p1");
        e.MutableMap()["photoURL"] = DbValue(c.url);
        const auto checked = MatchingService::CheckedEntry(e, "p1");
        ASSERT_TRUE(checked) << c.url;
        EXPECT_EQ(checked->At({"photoURL"}).AsString(), c.kept ? c.url : "") << c.url;
    }
    // The address is well formed, so only its length of 3022 characters can have it cleared.
    const std::string longUrl = "https://a.example.net/" + std::string(3000, 'x');
    DbValue e = Entry("p1");
    e.MutableMap()["photoURL"] = DbValue(longUrl);
    EXPECT_EQ(MatchingService::CheckedEntry(e, "p1")->At({"photoURL"}).AsString(), "");
}

// The secret file: made once at random (owner-only), then read back by every matcher.
TEST(MatcherSecret, MadeOnceOwnerOnlyAndSharedByEveryMatcher) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("matcher-secret-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "matcher.secret").string();
    MatcherSettings first, second;
    std::string error;
    // The first call finds no file and makes one; the second must read that same secret back.
    ASSERT_TRUE(first.LoadClaimSecret(file, &error)) << error;
    ASSERT_TRUE(second.LoadClaimSecret(file, &error)) << error;
    EXPECT_EQ(first.claimSecret.size(), 64u);
    EXPECT_EQ(first.claimSecret, second.claimSecret);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask 077 picks the bits of group and others: mode 0600 gives 0, while 0644 would give
    // 044.
    EXPECT_EQ(st.st_mode & 077, 0u);
    {
        // The stream closes at the end of this block, so the text is in the file before the third
        // matcher reads it.
        std::ofstream bad(file, std::ios::trunc);
        bad << "not a secret\n";
    }
    MatcherSettings third;
    // Loading has to fail here, because a matcher that went on with a new secret would refuse the
    // claims of those holding the old one.
    EXPECT_FALSE(third.LoadClaimSecret(file, &error));
    EXPECT_NE(error.find("holds no claim secret"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
