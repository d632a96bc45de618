#include "online/accounts/AccountServiceHost.h"

using platform::DbErrorCode;
using platform::DbStatus;
using platform::DbValue;
using platform::social::SocialAccountInfo;
using platform::social::SocialResult;

// ---- embedded ----

AccountServiceThread::AccountServiceThread(std::shared_ptr<platform::EmbeddedDatabase> db,
                                           std::shared_ptr<AccountService> service)
    : db_(std::move(db)) {
    // The handler keeps the service alive for a call still running when this goes.
    db_->RegisterService(AccountService::NAME,
                         [service = std::move(service)](const DbValue& request, DbValue* answer) {
                             return service->Handle(request, answer);
                         });
}

AccountServiceThread::~AccountServiceThread() {
    // Puts an empty handler under the same name to withdraw the service. The shared pointer held
    // here keeps the database alive until this call is done.
    db_->RegisterService(AccountService::NAME, nullptr);
}

// ---- Redis ----

RedisAccountService::RedisAccountService(std::shared_ptr<platform::RedisBackend> backend,
                                         std::shared_ptr<AccountService> service)
    : backend_(std::move(backend)), service_(std::move(service)) {}

// The loop is stopped before serving is ended; the other way round, a further pass of the loop
// could start serving again under the same name.
RedisAccountService::~RedisAccountService() {
    Stop();
    backend_->StopServing(AccountService::NAME);
}

// Counts into a local first, because handled may be null while the running total is needed either
// way. Requests answered before an error still count, as the total is raised whatever the status.
DbStatus RedisAccountService::ServeOnce(std::chrono::milliseconds wait, std::size_t* handled) {
    std::size_t n = 0;
    DbStatus st = backend_->ServeCalls(
        AccountService::NAME,
        [this](const DbValue& request, DbValue* answer) {
            return service_->Handle(request, answer);
        },
        wait, &n);
    answered_ += n;
    if (handled) *handled = n;
    return st;
}

void RedisAccountService::Start() {
    // The function holds a bare this, so the loop must not outlive the object; the destructor
    // stops it for that reason. The status returned by ServeOnce goes to the loop.
    loop_.Start([this](std::chrono::milliseconds wait) { return ServeOnce(wait); });
}

void RedisAccountService::Stop() {
    loop_.Stop();
}

// ---- the social network over the service ----

namespace {

// Reads the same three keys that AccountValue writes on the service side; the two have to change
// together.
SocialAccountInfo AccountFrom(const DbValue& v) {
    return {v.At({"id"}).AsString(), v.At({"name"}).AsString(), v.At({"photoUrl"}).AsString()};
}

}  // namespace

AccountsSocialServer::AccountsSocialServer(std::shared_ptr<platform::IDatabaseBackend> backend)
    : backend_(std::move(backend)) {}

// Common path of all the social calls. On failure only the message text is kept, the database
// error code is dropped and answer stays untouched. A null answer means the caller needs nothing
// but the outcome.
SocialResult AccountsSocialServer::Ask(DbValue::Map request, DbValue* answer) {
    DbValue out;
    DbStatus st = backend_->Call(AccountService::NAME, DbValue(std::move(request)), &out);
    if (!st.ok()) return SocialResult::Fail(st.message);
    if (answer) *answer = out.ReadForm();
    return SocialResult::Ok();
}

SocialResult AccountsSocialServer::TestAccounts(std::vector<SocialAccountInfo>* out) {
    DbValue answer;
    SocialResult r = Ask({{"op", "social.accounts"}}, &answer);
    if (!r.ok) return r;
    // Cleared only after a successful reply, so a failed call leaves the caller's list as it was.
    // The test for an empty list below also depends on this: old entries would hide a reply that
    // came as a map.
    out->clear();
    for (const auto& a : answer.At({"accounts"}).AsList()) out->push_back(AccountFrom(a));
    // One account comes back as a one-entry map "0" in read form too.
    if (out->empty())
        for (const auto& [k, a] : answer.At({"accounts"}).AsMap()) out->push_back(AccountFrom(a));
    return r;
}

// Sends the permissions in the order given and writes token only when the request succeeded.
SocialResult AccountsSocialServer::IssueToken(const std::string& accountId,
                                              const std::vector<std::string>& permissions,
                                              std::string* token) {
    DbValue::List list;
    for (const auto& p : permissions) list.emplace_back(p);
    DbValue answer;
    SocialResult r = Ask({{"op", "social.token"}, {"account", accountId}, {"permissions", list}},
                         &answer);
    if (r.ok) *token = answer.At({"token"}).AsString();
    return r;
}

// The service does the checking; account is filled from the reply only on success, so callers must
// look at the result first.
SocialResult AccountsSocialServer::Verify(const std::string& token, SocialAccountInfo* account) {
    DbValue answer;
    SocialResult r = Ask({{"op", "social.verify"}, {"token", token}}, &answer);
    if (r.ok) *account = AccountFrom(answer.At({"account"}));
    return r;
}

// Passes no answer, since a successful revoke carries no data back.
SocialResult AccountsSocialServer::Revoke(const std::string& token) {
    return Ask({{"op", "social.revoke"}, {"token", token}}, nullptr);
}

SocialResult AccountsSocialServer::Graph(const std::string& token, const std::string& query,
                                         std::string* json) {
    DbValue answer;
    SocialResult r = Ask({{"op", "social.graph"}, {"token", token}, {"query", query}}, &answer);
    // The reply's JSON is handed over as plain text and is not parsed here.
    if (r.ok) *json = answer.At({"json"}).AsString();
    return r;
}

// ---- what the service is given ----

namespace {

// A database without per-player logins: every player reaches every record,
// as before logins existed.
class NoLogins : public platform::IAccessControl {
  public:
    DbStatus CreatePlayerLogin(const std::string&, platform::DbLogin*) override { return No(); }
    // With no login to find, ReserveId judges an id by its record and its reservation alone.
    bool HasPlayerLogin(const std::string&) override { return false; }
    DbStatus Grant(const std::string&, const std::vector<std::string>&) override { return No(); }
    DbStatus Revoke(const std::string&, const std::vector<std::string>&) override { return No(); }
    std::vector<std::string> Grants(const std::string&) override { return {}; }

  private:
    // The code matters here: AccountService::NewLogin takes Unsupported as "go on without a
    // login", while any other error would make guest sign-up fail.
    static DbStatus No() {
        return DbStatus::Error(DbErrorCode::Unsupported, "this database has no logins");
    }
};

// Takes the place of a missing network so that the service holds a real object. Its failures reach
// clients as refusals carrying the text below, not as the Unavailable status given for a null
// network.
class NoSocialNetwork : public platform::social::ISocialServer {
  public:
    SocialResult TestAccounts(std::vector<SocialAccountInfo>*) override { return No(); }
    SocialResult IssueToken(const std::string&, const std::vector<std::string>&,
                            std::string*) override {
        return No();
    }
    SocialResult Verify(const std::string&, SocialAccountInfo*) override { return No(); }
    SocialResult Revoke(const std::string&) override { return No(); }
    SocialResult Graph(const std::string&, const std::string&, std::string*) override {
        return No();
    }

  private:
    static SocialResult No() {
        return SocialResult::Fail("no social network is set up beside this database");
    }
};

}  // namespace

// Falls back to NoLogins both when no factory is set and when the factory returns null, so the
// result is never null.
std::shared_ptr<platform::IAccessControl> MakeAccountAccess(
    std::shared_ptr<platform::IDatabaseBackend> db) {
    if (AccountServiceParts::access)
        if (auto access = AccountServiceParts::access(std::move(db))) return access;
    return std::make_shared<NoLogins>();
}

// Chooses in the same way as MakeAccountAccess: an unset factory or a null result gives
// NoSocialNetwork.
std::shared_ptr<platform::social::ISocialServer> MakeAccountSocialServer(
    const std::filesystem::path& dataDir) {
    if (AccountServiceParts::social)
        if (auto social = AccountServiceParts::social(dataDir)) return social;
    return std::make_shared<NoSocialNetwork>();
}
