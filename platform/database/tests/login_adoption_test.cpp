// Which logins a client of the embedded database may act as: a table of a world kept only in
// memory takes a device's kept login for a uid it does not know, once; a table kept in a file
// never does; a malformed user is refused by both, and a refused login leaves the client as
// it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/database/AccessCheckedBackend.h"
#include "platform/database/EmbeddedAccessControl.h"
#include "platform/database/EmbeddedDatabase.h"

using namespace platform;

namespace {

DbPath P(const std::string& s) { return *DbPath::Parse(s, false, nullptr); }

struct Attempt {
    std::string user, password;
    bool taken;            // SetLogin succeeds
    std::string actingAs;  // the client's uid afterwards ("": the newcomer)
};

struct Case {
    const char* name;
    bool keptInFile;
    std::vector<std::string> known;  // uids the table already has a login of
    std::vector<Attempt> attempts;   // on one client, in order
    std::vector<std::string> unknownAfter;  // uids the table must still not know
};

TEST(LoginAdoption, WhoAClientMayActAs) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("login-adoption-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<Case> cases = {
        {"an adopting table takes an unknown login once",
         false,
         {},
         {{"p:u1", "first", true, "u1"},
          {"p:u1", "second", false, "u1"},
          {"p:u1", "first", true, "u1"},
          {"p:u2", "other", true, "u2"},
          {"p:u1", "second", false, "u2"},
          {"", "", true, ""}},
         {}},
        {"a uid the table knows is never taken over",
         false,
         {"u3"},
         {{"p:u3", "guess", false, ""}, {"p:u4", "mine", true, "u4"}, {"p:u3", "guess", false, "u4"}},
         {}},
        {"a table kept in a file never adopts, even when asked to",
         true,
         {"u5"},
         {{"p:u1", "first", false, ""}, {"p:u5", "guess", false, ""}},
         {"u1"}},
        {"malformed users are refused",
         false,
         {},
         {{"p:", "pw", false, ""},
          {"x:1", "pw", false, ""},
          {"p:a*", "pw", false, ""},
          {"p:u6", "", false, ""},
          {"P:u6", "pw", false, ""},
          {"p:u6", "pw", true, "u6"},
          {"x:1", "pw", false, "u6"},
          {"p:a*", "pw", false, "u6"}},
         {"", "1", "a*", "x:1", "P:u6"}},
        {"the guest counter's id is never a player's",
         false,
         {},
         {{"p:count", "pw", false, ""}},
         {"count"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = std::make_shared<EmbeddedDatabase>();
        auto access = c.keptInFile ? std::make_shared<EmbeddedAccessControl>(
                                         dir / ("db" + std::to_string(n++) + ".json.access"))
                                   : std::make_shared<EmbeddedAccessControl>();
        access->SetAdoptsUnknownLogins(true);
        EXPECT_EQ(access->AdoptsUnknownLogins(), !c.keptInFile);
        for (const auto& uid : c.known) {
            DbLogin made;
            ASSERT_TRUE(access->CreatePlayerLogin(uid, &made).ok());
        }
        AccessCheckedBackend client(db, access);
        for (const Attempt& a : c.attempts) {
            SCOPED_TRACE(a.user + " / " + a.password);
            EXPECT_EQ(client.SetLogin({a.user, a.password}).ok(), a.taken);
            EXPECT_EQ(client.Uid(), a.actingAs);
            DbValue v;
            if (a.actingAs.empty()) {
                EXPECT_FALSE(client.Read(P("production/users/u1"), &v).ok());
                continue;
            }
            // The login reaches its own record and no other.
            EXPECT_TRUE(client.Read(P("production/users/" + a.actingAs), &v).ok());
            EXPECT_FALSE(client.Read(P("production/users/u0"), &v).ok());
        }
        for (const auto& uid : c.unknownAfter) EXPECT_FALSE(access->HasPlayerLogin(uid)) << uid;
    }
    std::filesystem::remove_all(dir);
}

TEST(LoginAdoption, OnlyTheInMemoryWorldsTableAdopts) {
    EXPECT_TRUE(EmbeddedAccessControl::Shared()->AdoptsUnknownLogins());
    EXPECT_EQ(EmbeddedAccessControl::ForDatabase({}), EmbeddedAccessControl::Shared());
    const auto file = std::filesystem::temp_directory_path() /
                      ("login-adoption-" + std::to_string(::getpid()) + ".json");
    auto table = EmbeddedAccessControl::ForDatabase(file);
    EXPECT_EQ(EmbeddedAccessControl::ForDatabase(file), table) << "one table per file";
    EXPECT_FALSE(table->AdoptsUnknownLogins());
    EXPECT_TRUE(table->Adopt({"p:u7", "pw"}).empty());
    EXPECT_FALSE(table->HasPlayerLogin("u7"));
    std::filesystem::remove(EmbeddedAccessControl::FileBeside(file));
}

}  // namespace
