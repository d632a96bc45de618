#pragma once

// The social sign-in on a headless engine: the embedded database with the account service
// beside it, hosting a social account store of the test's own; the game's social network
// reaching it through the service (counting the graph and verify calls the game makes), a
// scripted login dialog, the "Authentication" manager installed as the sign-in service, the
// multiplayer facade, and a profile whose token lives in the test's own credential store.
// `Token` issues a token of the store, `WriteLinked` makes a known account (a record linked
// to its social account by the service). Every log line is kept in `logs`.
#include <atomic>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "online/accounts/AccountServiceHost.h"
#include "online/auth/AuthManager.h"
#include "online/auth/AuthSignInService.h"
#include "online/database/tests/DbManagerFixture.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "online/multiplayer/tests/LinkedAccounts.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/social/SocialAccountStore.h"
#include "platform/social/SocialSdk.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

namespace socialtest {

using namespace platform::social;

class CountingServer final : public ISocialServer {
  public:
    explicit CountingServer(std::shared_ptr<ISocialServer> inner) : inner_(std::move(inner)) {}
    SocialResult TestAccounts(std::vector<SocialAccountInfo>* out) override { return inner_->TestAccounts(out); }
    SocialResult IssueToken(const std::string& a, const std::vector<std::string>& p, std::string* t) override {
        return inner_->IssueToken(a, p, t);
    }
    SocialResult Verify(const std::string& t, SocialAccountInfo* a) override {
        ++verifies;
        return inner_->Verify(t, a);
    }
    SocialResult Revoke(const std::string& t) override { return inner_->Revoke(t); }
    SocialResult Graph(const std::string& t, const std::string& q, std::string* j) override {
        ++graphs;
        return inner_->Graph(t, q, j);
    }
    std::atomic<int> verifies{0}, graphs{0};

  private:
    std::shared_ptr<ISocialServer> inner_;
};

inline std::vector<SocialAccount> TestAccounts() {
    return {{"1000001", "Clara Ruiz", "bot_lucia", "ES", "PT", {"1000002", "1000003"}},
            {"1000002", "Tomas Weber", "bot_jonas", "", "DE", {"1000001"}},
            {"1000003", "Nadia Petrova", "bot_dmitri", "", "", {}}};
}

class SocialFixture : public DbManagerFixture {
  protected:
    void SetUp() override {
        DbManagerFixture::SetUp();
        VelmorMultiplayer::ResetStaticState();
        AuthManager_Template::ResetStaticState();
        SocialSdk::Reset();
        previousSink_ = engine::SetLogSink([this](engine::LogLevel, std::string_view l) { logs.emplace_back(l); });
        Trace::SetEcho(true);
        store = std::make_shared<SocialAccountStore>(TestAccounts(), dir_ / "social.json");
        // The account service the database starts hosts the store.
        AccountServiceParts::social = [s = store](const std::filesystem::path&) { return s; };
        dialog = std::make_shared<ScriptedLoginDialog>();
        SocialSdk::Get().SetDialog(dialog);
        credentials = std::make_unique<CredentialStore>(dir_ / "data" / CredentialStore::FILE_NAME);
        ProfileServices::Get().Credentials = credentials.get();
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        VelmorMultiplayer::LiveProfile = [this] { return &profile; };
        AuthManager_Template::UseFlags = [this] { return useFlags; };
        VelmorMultiplayer::UseFlags = [this] { return useFlags; };
        host_ = engine::GameObject::Create("Host");
        db = AddDb(host_);
        // The game reaches the social network through the service, as on a device.
        server = std::make_shared<CountingServer>(db->SocialServer());
        SocialSdk::Get().SetServer(server);
        auth = host_->AddComponent<AuthManager>();
        auth->Initialize(std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json{{"FbAppID", "7"}}));
        SignInServices::Install(std::make_shared<AuthSignInService>());
        mp = host_->AddComponent<VelmorMultiplayer>();
    }
    void TearDown() override {
        SignInServices::Install(nullptr);
        DbManagerFixture::TearDown();
        AccountServiceParts::social = nullptr;
        Trace::SetEcho(false);
        engine::SetLogSink(previousSink_);
        ProfileServices::Reset();
        SocialSdk::Reset();
        AuthManager_Template::ResetStaticState();
        VelmorMultiplayer::ResetStaticState();
    }

    platform::DbValue Read(const std::string& path) {
        std::optional<platform::DbValue> v;
        db->ReadDataAsync(path, [&](platform::DbStatus, platform::DataSnapshot s) { v = s.Value(); });
        EXPECT_TRUE(RunUntil([&] { return v.has_value(); }));
        return v.value_or(platform::DbValue());
    }
    void Write(const std::string& path, const std::string& json) {
        std::optional<bool> set;
        db->SetValueAsync(path, *platform::DbValue::Parse(json), [&](bool r) { set = r; });
        ASSERT_TRUE(RunUntil([&] { return set.has_value(); }));
    }
    // Lets answers in flight land: frames and drains for a short while.
    void Settle() {
        for (int i = 0; i < 30; ++i) {
            engine_.RunFrame();
            engine::MainThreadQueue::Get().Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bool Logged(const std::string& text) const {
        for (const auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string Token(const std::string& account, std::vector<std::string> perms = {"public_profile"}) {
        std::string t = accountstest::IssueToken(*store, account, nullptr, perms);
        EXPECT_FALSE(t.empty()) << account;
        return t;
    }
    // A known account: the record written at `uid` and linked by the service to `account`.
    void WriteLinked(const std::string& uid, const std::string& json, const std::string& account) {
        std::optional<bool> linked;
        accountstest::WriteLinkedRecord(db, uid, *platform::DbValue::Parse(json), Token(account),
                                        [&](bool ok) { linked = ok; });
        ASSERT_TRUE(RunUntil([&] { return linked.has_value(); }));
        ASSERT_TRUE(*linked) << uid;
    }
    // The record the service finds linked to the account of `token`, if any.
    std::optional<VelmorUser> Linked(const std::string& token) {
        std::optional<std::pair<bool, std::optional<VelmorUser>>> r;
        VelmorUsersManager users([this] { return db; }, [] { return nullptr; });
        users.CheckUserByFacebookToken(token, [&](bool ok, std::optional<VelmorUser> u) { r.emplace(ok, u); });
        EXPECT_TRUE(RunUntil([&] { return r.has_value(); }));
        EXPECT_TRUE(r && r->first);
        return r ? r->second : std::nullopt;
    }

    bool useFlags = false;
    std::shared_ptr<SocialAccountStore> store;
    std::shared_ptr<CountingServer> server;
    std::shared_ptr<ScriptedLoginDialog> dialog;
    std::unique_ptr<CredentialStore> credentials;
    FirebaseDBManager* db = nullptr;
    AuthManager* auth = nullptr;
    VelmorMultiplayer* mp = nullptr;
    Profile profile{1};
    std::vector<std::string> logs;
    engine::LogSink previousSink_;
};

}  // namespace socialtest
