/*
 * Answers account requests against the game's database: Handle picks a method by the "op" text,
 * and the method fills a local answer that reaches the caller only on success. Guest sign-up keeps
 * a fixed order: an id is reserved, then the guest counter is raised, then a login is made. Both
 * Facebook requests begin with VerifiedAccount, so the account id they look up comes from the
 * social network and not from the request. Requests starting with "social." are passed on to the
 * social network and touch no record here.
 */
#include "online/accounts/AccountService.h"

#include <chrono>
#include <cstdint>

#include "player/user/VelmorUser.h"

using platform::DbErrorCode;
using platform::DbStatus;
using platform::DbValue;
using platform::social::SocialAccountInfo;
using platform::social::SocialResult;

namespace {

// How many ids are drawn before a guest sign-up gives up (each is 60 random
// bits: a second draw is already a rarity).
constexpr int kIdDraws = 8;

std::int64_t NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DbValue AccountValue(const SocialAccountInfo& a) {
    DbValue::Map m;
    m["id"] = a.id;
    m["name"] = a.name;
    m["photoUrl"] = a.photoUrl;
    return DbValue(std::move(m));
}

// Marks a request the service declines with code Invalid; trouble on the service's own side is
// reported as Internal or Unavailable instead.
DbStatus Refused(const std::string& text) {
    return DbStatus::Error(DbErrorCode::Invalid, text);
}

// Nested form of a login, placed under "login" by FacebookCheck; GuestCreate puts the same two
// keys at the top level of its answer.
DbValue LoginValue(const platform::DbLogin& login) {
    DbValue::Map m;
    m["user"] = login.user;
    m["password"] = login.password;
    return DbValue(std::move(m));
}

}  // namespace

// The database pointer must be set, as it is used without a test. The access control and the
// social network may be null, which the methods using them check for.
AccountService::AccountService(std::shared_ptr<platform::IDatabaseBackend> db,
                               std::shared_ptr<platform::IAccessControl> access,
                               std::shared_ptr<platform::social::ISocialServer> social,
                               std::string environment)
    : newId_([] { return VelmorUser::GenerateUserID(); }),
      db_(std::move(db)),
      access_(std::move(access)),
      social_(std::move(social)),
      environment_(std::move(environment)) {}

// Shares a mutex with NewId, so the source can be swapped while requests run. The source is called
// with that mutex held and must not call back into SetIdSource.
void AccountService::SetIdSource(std::function<std::string()> source) {
    std::lock_guard lock(idMutex_);
    newId_ = std::move(source);
}

std::string AccountService::NewId() {
    std::lock_guard lock(idMutex_);
    return newId_ ? newId_() : std::string();
}

// Joins the two texts without adding a separator, so the environment has to end in a slash:
// "production/" and "users/count" give "production/users/count". Text that does not parse gives a
// default-built path.
platform::DbPath AccountService::Path(const std::string& relative) const {
    auto p = platform::DbPath::Parse(environment_ + relative, false, nullptr);
    return p ? *p : platform::DbPath{};
}

void AccountService::Log(const std::string& text) const {
    if (log) log("accounts: " + text);
}

DbStatus AccountService::Handle(const DbValue& request, DbValue* answer) {
    DbValue out;
    const std::string op = request.At({"op"}).AsString();
    DbStatus st;
    // Exact names are tested first; anything else starting with "social." goes to Social, which
    // refuses the names it does not know.
    if (op == "guest.create")
        st = GuestCreate(&out);
    else if (op == "facebook.check")
        st = FacebookCheck(request, &out);
    else if (op == "facebook.link")
        st = FacebookLink(request, &out);
    else if (op.rfind("social.", 0) == 0)
        st = Social(op, request, &out);
    else
        st = Refused("unknown request \"" + op + "\"");
    if (!st.ok()) Log(op + " refused: " + st.message);
    if (st.ok() && answer) *answer = out.Normalized();
    return st;
}

// Success does not imply a login: made stays false when there is no access control or it answers
// Unsupported, and callers must test it before using login. Other failures keep their code and get
// a prefix to the text.
DbStatus AccountService::NewLogin(const std::string& uid, platform::DbLogin* login, bool* made) {
    *made = false;
    if (!access_) return DbStatus::Ok();
    DbStatus st = access_->CreatePlayerLogin(uid, login);
    if (st.code == DbErrorCode::Unsupported) return DbStatus::Ok();  // a database without logins
    if (!st.ok()) return DbStatus::Error(st.code, "no login could be made: " + st.message);
    *made = true;
    return DbStatus::Ok();
}

// Draws ids until one has no record, no login and no reservation, then claims it in a transaction.
// The earlier read and login test alone would leave a gap in which another sign-up could take the
// same id.
DbStatus AccountService::ReserveId(std::string* uid) {
    for (int draw = 0; draw < kIdDraws; ++draw) {
        std::string id = NewId();
        // An unusable id ends the sign-up at once instead of costing another draw, since it points
        // to a broken source and not to a collision.
        if (!platform::DbKeyIsValid(id)) return DbStatus::Error(DbErrorCode::Internal, "no user id");
        DbValue record;
        DbStatus st = db_->Read(Path("users/" + id), &record);
        if (!st.ok()) return st;
        if (!record.IsNull() || (access_ && access_->HasPlayerLogin(id))) {
            Log("a drawn user id was taken; drawing again");
            continue;
        }
        // Create-if-absent: two services drawing the same id never both get it.
        bool taken = false;
        DbValue reservation;
        // Only the presence of this value counts when an id is tested; the time in it is not
        // compared with anything here, so a reservation does not lapse by age.
        reservation.SetAt({"reserved"}, DbValue(static_cast<long long>(NowMillis())));
        st = db_->Transact(
            Path(GUEST_IDS + id),
            [&taken, &reservation](const DbValue& current) -> std::optional<DbValue> {
                // Set on each run of the function, so after the transaction it tells what the last
                // run saw.
                taken = !current.IsNull();
                if (taken) return std::nullopt;
                return reservation;
            },
            nullptr);
        // Aborted alone is not enough to draw again: only together with taken does it mean that
        // the id was in use. An abort for another reason is returned to the caller below.
        if (st.code == DbErrorCode::Aborted && taken) {
            Log("a drawn user id was taken; drawing again");
            continue;
        }
        if (!st.ok()) return st;
        *uid = std::move(id);
        return DbStatus::Ok();
    }
    return DbStatus::Error(DbErrorCode::Internal, "no free user id after " +
                                                      std::to_string(kIdDraws) + " draws");
}

// The id comes first, so a sign-up that finds none uses up no guest number. A failure after the
// counter is raised leaves that number used, so guest numbers can have gaps.
DbStatus AccountService::GuestCreate(DbValue* answer) {
    std::string uid;
    DbStatus st = ReserveId(&uid);
    if (!st.ok()) return st;
    bool notInteger = false;
    DbValue committed;
    st = db_->Transact(
        Path(COUNT_PATH),
        [&notInteger](const DbValue& current) -> std::optional<DbValue> {
            // A missing counter counts as 0; anything but an integer (or one
            // that would wrap) is left alone.
            notInteger = !current.IsNull() && !current.IsInt();
            if (notInteger || current.AsInt(0) == INT64_MAX) {
                notInteger = true;
                return std::nullopt;
            }
            // A missing counter is read as 0 and stored as 1, the first guest's number; a stored
            // 41 becomes 42. The number is taken from the committed value, so two sign-ups do not
            // share one.
            return DbValue(static_cast<long long>(current.AsInt(0) + 1));
        },
        &committed);
    if (st.code == DbErrorCode::Aborted && notInteger)
        return Refused("the guest counter \"" + COUNT_PATH + "\" holds no integer");
    if (!st.ok()) return st;
    if (!committed.IsInt()) return DbStatus::Error(DbErrorCode::Internal, "the guest counter vanished");

    platform::DbLogin login;
    bool made = false;
    st = NewLogin(uid, &login, &made);
    if (!st.ok()) return st;
    DbValue::Map m;
    m["uid"] = uid;
    m["username"] = VelmorUser::GetGuestUsername(committed.AsInt());
    // Without a login both keys are left out, so a client has to cope with their absence.
    if (made) {
        m["user"] = login.user;
        m["password"] = login.password;
    }
    *answer = DbValue(std::move(m));
    Log("guest " + std::to_string(committed.AsInt()) + " signed up");
    return DbStatus::Ok();
}

// Checks from cheap to costly: a token is present, a network is set up, and only then is the
// network asked. The account may be relied on only when the status is ok.
DbStatus AccountService::VerifiedAccount(const DbValue& request, SocialAccountInfo* account) {
    const std::string& token = request.At({"token"}).AsString();
    if (token.empty()) return Refused("no social-network token");
    if (!social_) return DbStatus::Error(DbErrorCode::Unavailable, "no social network is set up");
    SocialResult r = social_->Verify(token, account);
    if (!r.ok) return Refused("the social-network token was not accepted: " + r.error);
    // The id becomes the last part of a path under the social index, so it has to be a valid key
    // before any caller builds that path.
    if (!platform::DbKeyIsValid(account->id))
        return DbStatus::Error(DbErrorCode::Internal, "the social network named an unusable account id");
    return DbStatus::Ok();
}

// Walks the uids linked to the account and answers with the first whose link flag is true and
// whose record still names the account. Finding none is a success with "found" false.
DbStatus AccountService::FacebookCheck(const DbValue& request, DbValue* answer) {
    SocialAccountInfo account;
    DbStatus st = VerifiedAccount(request, &account);
    if (!st.ok()) return st;
    DbValue linked;
    st = db_->Read(Path(FACEBOOK_INDEX + account.id), &linked);
    if (!st.ok()) return st;
    // The database's child order: the smallest uid first.
    for (const auto& [uid, flag] : linked.AsMap()) {
        if (!flag.AsBool(false)) continue;
        DbValue record;
        st = db_->Read(Path("users/" + uid), &record);
        // A failed read ends the check instead of moving on to the next uid; otherwise a database
        // error could look like an account that was never linked.
        if (!st.ok()) return st;
        // A link whose record has since been tied to another account is stale.
        if (record.At({"facebookID"}).AsString() != account.id) continue;
        platform::DbLogin login;
        bool made = false;
        st = NewLogin(uid, &login, &made);
        if (!st.ok()) return st;
        DbValue::Map m;
        m["found"] = true;
        m["user"] = record;
        if (made) m["login"] = LoginValue(login);
        *answer = DbValue(std::move(m));
        Log("a social account was found linked");
        return DbStatus::Ok();
    }
    DbValue::Map m;
    m["found"] = false;
    *answer = DbValue(std::move(m));
    return DbStatus::Ok();
}

// Adds one uid to the account's index entry. The client must have stored the social id as
// "facebookID" in the user record beforehand, as the link is refused without it.
DbStatus AccountService::FacebookLink(const DbValue& request, DbValue* answer) {
    SocialAccountInfo account;
    DbStatus st = VerifiedAccount(request, &account);
    if (!st.ok()) return st;
    const std::string& uid = request.At({"uid"}).AsString();
    // The uid serves both as a part of the record's path and as a key in the index map, so it is
    // checked before either use.
    if (!platform::DbKeyIsValid(uid)) return Refused("no user id to link");
    DbValue record;
    st = db_->Read(Path("users/" + uid), &record);
    if (!st.ok()) return st;
    if (record.At({"facebookID"}).AsString() != account.id)
        return Refused("the record of " + uid + " does not carry this social account");
    st = db_->Transact(
        Path(FACEBOOK_INDEX + account.id),
        [&uid](const DbValue& current) -> std::optional<DbValue> {
            // Starts from the current map so that uids already linked stay: {"a": true} with uid
            // "b" becomes {"a": true, "b": true}. Linking the same uid twice changes nothing. An
            // entry that is missing or not a map starts empty.
            DbValue next = current.IsMap() ? current : DbValue(DbValue::Map{});
            next.MutableMap()[uid] = true;
            return next;
        },
        nullptr);
    if (!st.ok()) return st;
    *answer = DbValue();
    Log("a social account was linked");
    return DbStatus::Ok();
}

// Each branch leaves its outcome in r and adds its result to m only on success, so one test at the
// end covers all of them.
DbStatus AccountService::Social(const std::string& op, const DbValue& request, DbValue* answer) {
    if (!social_) return DbStatus::Error(DbErrorCode::Unavailable, "no social network is set up");
    const std::string& token = request.At({"token"}).AsString();
    SocialResult r;
    DbValue::Map m;
    if (op == "social.accounts") {
        std::vector<SocialAccountInfo> accounts;
        r = social_->TestAccounts(&accounts);
        DbValue::List list;
        for (const auto& a : accounts) list.push_back(AccountValue(a));
        if (r.ok) m["accounts"] = DbValue(std::move(list));
    } else if (op == "social.token") {
        std::vector<std::string> permissions;
        const DbValue asked = request.At({"permissions"}).ReadForm();
        for (const auto& p : asked.AsList()) permissions.push_back(p.AsString());
        std::string issued;
        r = social_->IssueToken(request.At({"account"}).AsString(), permissions, &issued);
        if (r.ok) m["token"] = issued;
    } else if (op == "social.verify") {
        SocialAccountInfo account;
        r = social_->Verify(token, &account);
        if (r.ok) m["account"] = AccountValue(account);
    } else if (op == "social.revoke") {
        // Adds nothing to m, so a successful revoke is answered with a null value instead of a
        // map.
        r = social_->Revoke(token);
    } else if (op == "social.graph") {
        std::string json;
        r = social_->Graph(token, request.At({"query"}).AsString(), &json);
        if (r.ok) m["json"] = json;
    } else {
        return Refused("unknown request \"" + op + "\"");
    }
    if (!r.ok) return Refused(r.error);
    *answer = m.empty() ? DbValue() : DbValue(std::move(m));
    return DbStatus::Ok();
}
