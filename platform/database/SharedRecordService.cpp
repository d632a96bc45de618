/*
 * Commits players' writes to shared records after checking who asks and what would change.
 * ServeOnce takes calls from the backend and gives each to Handle, which checks the proof, the
 * path and the grants, then calls CommitText with ChangeAllowed as a callback on the old and new
 * values. Rejected writes go through Refuse, which logs them and returns Invalid. Start repeats
 * ServeOnce on the thread of loop_ until Stop.
 */
#include "platform/database/SharedRecordService.h"

#include <algorithm>
#include <set>
#include <vector>

#include "engine/Log.h"

namespace platform {

SharedRecordService::SharedRecordService(std::shared_ptr<RedisBackend> backend,
                                         std::shared_ptr<RedisAccessControl> access,
                                         std::string environment)
    : backend_(std::move(backend)), access_(std::move(access)), environment_(std::move(environment)) {
    // The prefix ends in exactly one added slash when it lacks one: "live" becomes "live/". An
    // empty environment stays empty.
    if (!environment_.empty() && environment_.back() != '/') environment_ += '/';
}

SharedRecordService::~SharedRecordService() {
    // Stop joins the serving thread first, so no ServeOnce of the loop is running when StopServing
    // is called or the members are destroyed.
    Stop();
    backend_->StopServing(backend_->Settings().recordService);
}

DbStatus SharedRecordService::Refuse(const std::string& uid, const std::string& record,
                                     const std::string& why) {
    // The log line names the player; the status returned to the caller leaves the uid out.
    const std::string text = "records: refused a write of " + record + " by " + uid + ": " + why;
    if (log)
        log(text);
    else
        engine::LogWarning(text);
    return DbStatus::Error(DbErrorCode::Invalid, "the write of " + record + " was refused: " + why);
}

DbStatus SharedRecordService::ChangeAllowed(const std::string& uid, const std::string& collection,
                                            const DbValue& before, const DbValue& after) {
    auto unchanged = [&](const std::string& child) { return before.At({child}) == after.At({child}); };
    if (collection == "queue") {
        if (!after.IsNull() && !after.IsMap())
            return DbStatus::Error(DbErrorCode::Invalid, "a queue is a map of entries");
        // Keys from both sides are needed to see entries added as well as removed. With {a, b}
        // before and {a, c} after, player a is refused because b vanished.
        std::set<std::string> children;
        for (const auto& [k, v] : before.AsMap()) children.insert(k);
        for (const auto& [k, v] : after.AsMap()) children.insert(k);
        // A key starting with "~" is refused like another player's entry, only with a different
        // message.
        for (const auto& child : children)
            if (child != uid && !unchanged(child))
                return DbStatus::Error(DbErrorCode::Invalid,
                                       child.rfind('~', 0) == 0
                                           ? "\"" + child + "\" is the matcher's"
                                           : "only the player's own entry may change");
        return DbStatus::Ok();
    }
    // The other children of a game may change freely here; Handle has already required a grant for
    // this game.
    if (collection == "games") {
        // Fixed by the matcher when it made the game.
        for (const char* child : {"id", "players"})
            if (!unchanged(child))
                return DbStatus::Error(DbErrorCode::Invalid,
                                       std::string("a game's \"") + child + "\" is the matcher's");
        return DbStatus::Ok();
    }
    if (collection == "alives") return DbStatus::Ok();
    return DbStatus::Error(DbErrorCode::Invalid, "not a shared record");
}

DbStatus SharedRecordService::Handle(const DbValue& request, const std::string& answerKey,
                                     DbValue* answer) {
    const std::string op = request.At({"op"}).AsString();
    if (op != "commit")
        return DbStatus::Error(DbErrorCode::Invalid, "unknown request \"" + op + "\"");
    const DbValue& version = request.At({"version"});
    const std::string uid = request.At({"uid"}).AsString();
    const std::string record = request.At({"record"}).AsString();
    const std::string base = request.At({"base"}).AsString();
    const std::string proof = request.At({"proof"}).AsString();
    // Find tells a missing text from a null one: null is accepted, missing is refused.
    const DbValue* text = request.Find({"text"});
    if (!RedisAccessControl::ValidId(uid) || !version.IsInt() || !text ||
        (!text->IsString() && !text->IsNull()) || proof.empty())
        return Refuse(uid.empty() ? "(nobody)" : uid, record, "the request is incomplete");
    // The same value goes into the proof and into the commit, so what is written is what the
    // player proved.
    const std::string value = text->AsString();
    // Who asks: only the holder of the login's password makes this proof.
    if (!access_->ProvenBy(uid,
                           RedisBackend::CommitProofText(uid, record, version.AsInt(), base, value,
                                                         answerKey),
                           proof))
        return Refuse(uid, record, "its proof does not hold");

    // Parsed after the proof check, so refusals from here on name a player whose identity was
    // proven.
    const auto path = DbPath::Parse(record, false, nullptr);
    const auto env = DbPath::Parse(environment_, true, nullptr);
    const std::size_t depth = backend_->Settings().recordDepth;
    // The record must be the environment's keys, then a collection, then an id. With one
    // environment key the depth must be 3, the collection at index 1 and the id at index 2. The
    // test for depth below 2 keeps those subtractions from wrapping around.
    if (!path || !env || path->keys.size() != depth || depth < 2 ||
        !env->IsPrefixOf(*path) || env->keys.size() + 2 != depth)
        return Refuse(uid, record, "not a shared record");
    const std::string& collection = path->keys[depth - 2];
    const std::string& id = path->keys[depth - 1];
    const auto& shared = backend_->Settings().sharedCollections;
    if (std::find(shared.begin(), shared.end(), collection) == shared.end())
        return Refuse(uid, record, "not a shared record");
    // A queue needs no grant, since ChangeAllowed limits each player to their own entry. Other
    // collections need one such as "games/42" for the id.
    if (collection != "queue") {
        const auto grants = access_->Grants(uid);
        if (std::find(grants.begin(), grants.end(), collection + "/" + id) == grants.end())
            return Refuse(uid, record, "not granted to the player");
    }
    RedisBackend::SharedCommit result;
    // Carries the callback's reason out of CommitText, so that a rejected change is logged with
    // that reason.
    std::string refusal;
    DbStatus st = backend_->CommitText(
        *path, version.AsInt(), base, value,
        [&](const DbValue& before, const DbValue& after) {
            DbStatus allowed = ChangeAllowed(uid, collection, before, after);
            if (!allowed.ok()) refusal = allowed.message;
            return allowed;
        },
        &result);
    if (!refusal.empty()) return Refuse(uid, record, refusal);
    if (st.code == DbErrorCode::Invalid) return Refuse(uid, record, st.message);
    // Failures other than Invalid are passed on without being logged as refusals.
    if (!st.ok()) return st;
    DbValue::Map out;
    out["committed"] = result.committed;
    out["version"] = DbValue(static_cast<long long>(result.version));
    // A commit that did not take place still returns Ok, with committed false, and only then
    // carries the text.
    if (!result.committed) out["text"] = result.text;
    *answer = DbValue(std::move(out));
    return DbStatus::Ok();
}

DbStatus SharedRecordService::ServeOnce(std::chrono::milliseconds wait, std::size_t* handled) {
    std::size_t n = 0;
    DbStatus st = backend_->ServeKeyedCalls(
        backend_->Settings().recordService,
        [this](const DbValue& request, const std::string& answerKey, DbValue* answer) {
            return Handle(request, answerKey, answer);
        },
        wait, &n);
    // Counted even when st reports a failure, as calls may have been handled before it.
    answered_ += n;
    if (handled) *handled = n;
    return st;
}

// Does nothing while the loop already has a thread.
void SharedRecordService::Start() {
    loop_.Start([this](std::chrono::milliseconds wait) { return ServeOnce(wait); });
}

// Blocks until the current ServeOnce returns; the loop gives it a wait of 200 ms.
void SharedRecordService::Stop() {
    loop_.Stop();
}

}  // namespace platform
