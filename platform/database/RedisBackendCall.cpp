// Calls to the services beside the database, over Redis.
//
// A caller appends its request to the service's append-only stream
// "<prefix>svc:<service>:requests" (fields "req": the request as JSON, "ans":
// a one-time random answer key "<prefix>svc:<service>:answer:<32 hex>") and
// pops the answer from that key. The service reads the stream from the last
// request it handled, pushes each answer ({"ok": true, "answer": {...}} or
// {"ok": false, "code": ..., "error": ...}) with a short lifetime, then
// records the request as handled and deletes it. On a cluster every key lives
// wherever its own slot is: each command names one key.

#include "platform/database/RedisBackend.h"

#include "engine/Log.h"
#include "platform/database/RedisBackendInternal.h"
#include "platform/database/Secrets.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// The limit applies to the dumped JSON text in Call: 65536 bytes still pass, 65537 are refused.
// CommitThroughWriter does not go through this check.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;
// Callers and the service must agree on this length, because ServeKeyedCalls drops a request whose
// answer key does not end in exactly this many hex digits. The lease token uses the same length.
constexpr std::size_t kAnswerHexDigits = 32;

// These names travel in the "code" field of an answer, so renaming one breaks CodeFromName on a
// peer that still has the old name. Internal shares the final return with values outside the enum.
const char* CodeName(DbErrorCode code) {
    switch (code) {
        case DbErrorCode::None:
            return "None";
        case DbErrorCode::Unavailable:
            return "Unavailable";
        case DbErrorCode::Invalid:
            return "Invalid";
        case DbErrorCode::Aborted:
            return "Aborted";
        case DbErrorCode::Conflict:
            return "Conflict";
        case DbErrorCode::Unsupported:
            return "Unsupported";
        case DbErrorCode::Internal:
            break;
    }
    return "Internal";
}

// Reverses CodeName by trying the five codes that can be told apart. "None", "Internal", an empty
// string and an unknown name give Internal, so a failed answer is never turned into a success
// code.
DbErrorCode CodeFromName(const std::string& name) {
    for (DbErrorCode c : {DbErrorCode::Unavailable, DbErrorCode::Invalid, DbErrorCode::Aborted,
                          DbErrorCode::Conflict, DbErrorCode::Unsupported})
        if (name == CodeName(c)) return c;
    return DbErrorCode::Internal;
}


// "1735390000000-3" → 1735390000000 (the stream id's milliseconds).
std::int64_t IdMillis(const std::string& id) {
    // strtoll stops at the dash, which drops the sequence number. Text without leading digits
    // gives 0, an age that ServeKeyedCalls treats as long expired.
    return std::strtoll(id.c_str(), nullptr, 10);
}

// Wall-clock time, not steady time, because it is compared with stream ids, which Redis makes from
// its own wall clock.
std::int64_t NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// BLPOP takes its time-out in seconds with a fraction: 1500 ms becomes "1.500" and 1 ms becomes
// "0.001". Three decimals keep a single millisecond from rounding to zero, which Redis reads as
// waiting without end.
std::string Seconds(std::chrono::milliseconds ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms.count()) / 1000.0);
    return text;
}

}  // namespace

// With the prefix "g:" and the service "mail" this gives "g:svc:mail:requests". Callers and the
// service build it separately, so both need the same keyPrefix.
std::string RedisBackend::ServiceRequestsKey(const std::string& service) const {
    return settings_.keyPrefix + "svc:" + service + ":requests";
}

// Holds the stream id of the last request dealt with. It is a key of its own, so the position
// survives the deletion of the entries from the stream.
std::string RedisBackend::ServiceLastKey(const std::string& service) const {
    return settings_.keyPrefix + "svc:" + service + ":last";
}

// Ends in a colon so that the random digits follow directly. ServeKeyedCalls cuts off exactly this
// prefix to check what remains.
std::string RedisBackend::ServiceAnswerPrefix(const std::string& service) const {
    return settings_.keyPrefix + "svc:" + service + ":answer:";
}

// Holds the token of the backend now serving, with a lifetime. ServeKeyedCalls takes and renews
// it, and StopServing gives it up.
std::string RedisBackend::ServiceOwnerKey(const std::string& service) const {
    return settings_.keyPrefix + "svc:" + service + ":owner";
}

// Gives the lease up early so that another process need not wait for it to lapse. DEL is sent only
// after GET has returned this backend's own token, so a lease seen in other hands is left alone.
void RedisBackend::StopServing(const std::string& service) {
    DbStatus st;
    ConnLease c(this, Acquire(&st));
    if (!st.ok()) return;  // it lapses by itself
    Reply owner = c->Command({"GET", ServiceOwnerKey(service)});
    if (ReplyStatus(owner, *c).ok() && ReplyString(owner.get()) == serveToken_)
        c->Command({"DEL", ServiceOwnerKey(service)});
}

// Checks the name, shape and size before anything is sent, so an Invalid from here means the
// service saw nothing. The request is normalized before it is measured, so the text measured is
// the text sent.
DbStatus RedisBackend::Call(const std::string& service, const DbValue& request, DbValue* answer) {
    if (!DbKeyIsValid(service))
        return DbStatus::Error(DbErrorCode::Invalid, "invalid service name \"" + service + "\"");
    if (!request.IsMap())
        return DbStatus::Error(DbErrorCode::Invalid, "a service request must be a map");
    const std::string text = request.Normalized().Dump();
    if (text.size() > kMaxRequestBytes)
        return DbStatus::Error(DbErrorCode::Invalid, "the request to \"" + service +
                                                         "\" is over the limit of " +
                                                         std::to_string(kMaxRequestBytes) + " bytes");
    // The random digits give each call an answer key of its own, so two callers waiting on the
    // same service cannot pop each other's answers.
    std::string hex;
    if (!RandomHex(kAnswerHexDigits, &hex))
        return DbStatus::Error(DbErrorCode::Internal, "no random source for an answer key");
    return SendAndWait(service, text, ServiceAnswerPrefix(service) + hex, answer);
}

// Works in two phases: append the request to the stream, then block on the answer key until
// serviceTimeout runs out. Call and CommitThroughWriter share it. The caller supplies the answer
// key because a commit's proof has to cover it before the request is sent.
DbStatus RedisBackend::SendAndWait(const std::string& service, const std::string& text,
                                   const std::string& answerKey, DbValue* answer) {
    DbStatus st;
    bool sent = false;
    // A second attempt is made only when the first ended Unavailable without the connection being
    // marked lost. Any other failure leaves the loop or the method, so a request that may already
    // be in the stream is not appended twice.
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        ConnLease c(this, Acquire(&st));
        if (!st.ok()) return st;
        // MAXLEN bounds the stream when no service is reading it. With "~" Redis trims only whole
        // nodes, so somewhat more than 100000 entries can remain.
        Reply r = c->Command({"XADD", ServiceRequestsKey(service), "MAXLEN", "~", "100000", "*",
                              "req", text, "ans", answerKey});
        st = ReplyStatus(r, *c);
        if (st.ok()) {
            sent = true;
        } else if (st.code != DbErrorCode::Unavailable || c->lost) {
            // Refused, or sent with its answer lost: the request may be
            // waiting; sending it again could make it run twice.
            if (!c->lost) return st;
            // A lost reply counts as sent, and the wait below settles the matter: either an answer
            // arrives on the key or the deadline passes.
            sent = true;
        }
    }
    // Reached when both attempts failed with the connection not marked lost; st still holds the
    // last error.
    if (!sent) return st;

    // Waits in slices shorter than the connection's command time-out.
    const auto deadline = std::chrono::steady_clock::now() + settings_.serviceTimeout;
    // With a command time-out of 5000 ms a slice is 4500 ms, so BLPOP replies before the
    // connection gives up. With 400 ms the difference would be negative, and the floor of 100 ms
    // applies.
    const auto slice = std::max(std::chrono::milliseconds(100),
                                settings_.commandTimeout - std::chrono::milliseconds(500));
    std::string answerText;
    bool answered = false;
    while (!answered) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Leaving at zero also keeps a zero time-out from reaching BLPOP, where it would mean no
        // limit.
        if (left <= std::chrono::milliseconds(0)) break;
        // A connection is leased anew for each slice, so the wait can go on after one of them
        // fails.
        ConnLease c(this, Acquire(&st));
        if (!st.ok()) {
            // The server went away meanwhile: try again until the deadline.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        Reply r = c->Command({"BLPOP", answerKey, Seconds(std::min(left, slice))});
        st = ReplyStatus(r, *c);
        if (!st.ok()) {
            // Only Unavailable is worth another turn; the deadline still bounds the whole wait.
            // Other errors would come back the same way and end the call.
            if (st.code != DbErrorCode::Unavailable) return st;
            continue;
        }
        // BLPOP replies with the key and the value, so the answer is element 1. A slice that ran
        // out gives nil instead, and the loop turns again.
        if (r->type == REDIS_REPLY_ARRAY && r->elements == 2) {
            answerText = ReplyString(r->element[1]);
            answered = true;
        }
    }
    // A time-out does not tell whether the request ran. CommitThroughWriter therefore turns this
    // Unavailable into an unknown outcome.
    if (!answered)
        return DbStatus::Error(DbErrorCode::Unavailable,
                               "the \"" + service + "\" service did not answer within " +
                                   std::to_string(settings_.serviceTimeout.count()) +
                                   " ms (is it running?)");
    auto parsed = DbValue::Parse(answerText);
    if (!parsed || !parsed->IsMap())
        return DbStatus::Error(DbErrorCode::Internal,
                               "the \"" + service + "\" service answered something unreadable");
    // A missing "ok" counts as false. The service's own code and message are passed on, so a
    // caller sees a handler's Conflict as a Conflict.
    if (!parsed->At({"ok"}).AsBool(false))
        return DbStatus::Error(CodeFromName(parsed->At({"code"}).AsString()),
                               parsed->At({"error"}).AsString());
    // A caller that needs only success or failure may pass a null answer.
    if (answer) *answer = parsed->At({"answer"}).Normalized();
    return DbStatus::Ok();
}

// Builds the exact bytes the proof is computed over; whoever verifies it must build the same ones,
// in the same order. Putting the answer key among the fields binds the proof to a single request.
std::string RedisBackend::CommitProofText(const std::string& uid, const std::string& record,
                                          std::int64_t version, const std::string& base,
                                          const std::string& text, const std::string& answerKey) {
    // Lengths first: no field can run into the next.
    std::string out = "commit";
    // Sizes are in bytes: the uid "ab" adds "\n2:ab". A newline or colon inside a field does no
    // harm, because the length says where the field ends. The order here differs from the
    // parameter order and is part of the format.
    for (const std::string* field : {&uid, &record, &base, &answerKey, &text})
        out += "\n" + std::to_string(field->size()) + ":" + *field;
    return out + "\n" + std::to_string(version);
}

// Ok means only that the writer answered: out->committed tells whether the write holds. When it
// does not, out carries the version and text now stored, for TransactOnce to build its next try
// on.
DbStatus RedisBackend::CommitThroughWriter(const DbPath& record, std::int64_t version,
                                           const std::string& base, const std::string& text,
                                           SharedCommit* out) {
    const RedisSettings login = ConnectSettings();
    // Drops the leading "p:", so "p:42" gives "42". RoutedToWriter lets only such users through;
    // substr would throw on a name shorter than two characters.
    const std::string uid = login.user.substr(2);
    const std::string service = settings_.recordService;
    std::string hex;
    if (!RandomHex(kAnswerHexDigits, &hex))
        return DbStatus::Error(DbErrorCode::Internal, "no random source for an answer key");
    // Made before the proof, because the proof covers it; SendAndWait must then use this same key.
    const std::string answerKey = ServiceAnswerPrefix(service) + hex;
    const std::string recordName = record.ToString();
    // The proof is keyed with the digest of the login's password, which the
    // access rules keep service-side: only this login can make it.
    const std::string proof = HmacSha256Hex(
        Sha256Hex(login.password),
        CommitProofText(uid, recordName, version, base, text, answerKey));
    if (proof.empty()) return DbStatus::Error(DbErrorCode::Internal, "no proof for a commit");
    DbValue::Map request;
    request["op"] = "commit";
    request["uid"] = uid;
    request["record"] = recordName;
    request["version"] = DbValue(static_cast<long long>(version));
    request["base"] = base;
    request["text"] = text;
    request["proof"] = proof;
    const std::string requestText = DbValue(std::move(request)).Normalized().Dump();
    DbValue answer;
    DbStatus st = SendAndWait(service, requestText, answerKey, &answer);
    // Transact searches the message for " is unknown" to decide against running the transaction
    // again, so the wording below and that search must change together.
    if (st.code == DbErrorCode::Unavailable)
        // It may have been committed: never sent again as if it had not.
        return DbStatus::Error(DbErrorCode::Unavailable,
                               "redis: the outcome of a write to " + recordName + " is unknown (" +
                                   st.message + ")");
    if (!st.ok()) return st;
    // A missing "committed" reads as a refusal and a missing version as -1, which the check below
    // turns into an error before TransactOnce can cache it.
    out->committed = answer.At({"committed"}).AsBool(false);
    out->version = answer.At({"version"}).AsInt(-1);
    out->text = answer.At({"text"}).AsString();
    if (out->version < 0)
        return DbStatus::Error(DbErrorCode::Internal, "the record writer answered no version");
    return DbStatus::Ok();
}

// Adapts a handler that has no use for the answer key. Capturing the handler by reference is sound
// because ServeKeyedCalls runs it only before it returns.
DbStatus RedisBackend::ServeCalls(const std::string& service, const ServiceHandler& handler,
                                  std::chrono::milliseconds wait, std::size_t* handled) {
    return ServeKeyedCalls(
        service,
        [&handler](const DbValue& request, const std::string&, DbValue* answer) {
            return handler(request, answer);
        },
        wait, handled);
}

// Serves one round: takes or renews the lease, reads at most 32 requests after the last handled
// one, and answers them in order. The caller repeats it to keep serving. The lease is renewed only
// at the start of a round, so rounds must follow each other within kLeaseLifetime.
DbStatus RedisBackend::ServeKeyedCalls(const std::string& service,
                                       const KeyedServiceHandler& handler,
                                       std::chrono::milliseconds wait, std::size_t* handled) {
    // Set first so that it is valid on each error return; after a failure halfway it still counts
    // the requests answered before it.
    if (handled) *handled = 0;
    DbStatus st;
    ConnLease c(this, Acquire(&st));
    if (!st.ok()) return st;
    const std::string stream = ServiceRequestsKey(service);
    const std::string lastKey = ServiceLastKey(service);
    const std::string answerPrefix = ServiceAnswerPrefix(service);

    // The lease: taken when free, renewed when ours.
    if (serveToken_.empty() && !RandomHex(kAnswerHexDigits, &serveToken_))
        return DbStatus::Error(DbErrorCode::Internal, "no random source for a service lease");
    const std::string ownerKey = ServiceOwnerKey(service);
    const std::string lease = std::to_string(kLeaseLifetime.count());
    // NX sets the key only when it does not exist and replies nil otherwise, so of several
    // services starting at once one gets the lease.
    Reply taken = c->Command({"SET", ownerKey, serveToken_, "NX", "PX", lease});
    if (st = ReplyStatus(taken, *c); !st.ok()) return st;
    if (taken->type == REDIS_REPLY_NIL) {
        // Nil means somebody holds the lease, possibly this backend from an earlier round.
        // serveToken_ is kept between calls so that it can be recognised here.
        Reply owner = c->Command({"GET", ownerKey});
        if (st = ReplyStatus(owner, *c); !st.ok()) return st;
        if (ReplyString(owner.get()) != serveToken_)
            return DbStatus::Error(DbErrorCode::Unavailable,
                                   "another \"" + service + "\" service serves this database");
        Reply renewed = c->Command({"PEXPIRE", ownerKey, lease});
        if (st = ReplyStatus(renewed, *c); !st.ok()) return st;
    }

    Reply last = c->Command({"GET", lastKey});
    if (st = ReplyStatus(last, *c); !st.ok()) return st;
    // XREAD returns entries with ids greater than the one given, so "0-0" starts a service that
    // has no mark yet at the oldest entry.
    std::string after = last->type == REDIS_REPLY_STRING ? ReplyString(last.get()) : "0-0";

    // The block stays under the connection's command time-out.
    wait = std::clamp(wait, std::chrono::milliseconds(1),
                      std::max(std::chrono::milliseconds(1),
                               settings_.commandTimeout - std::chrono::milliseconds(500)));
    // The lower bound of 1 ms matters because BLOCK 0 waits without end. With a command time-out
    // of 2000 ms, a requested wait of 10000 ms is cut to 1500 ms.
    Reply r = c->Command({"XREAD", "COUNT", "32", "BLOCK", std::to_string(wait.count()), "STREAMS",
                          stream, after});
    if (st = ReplyStatus(r, *c); !st.ok()) return st;
    if (r->type != REDIS_REPLY_ARRAY || r->elements == 0) return DbStatus::Ok();  // none came
    // One stream was asked for, so the reply holds one pair of stream name and entry list; entries
    // is that list.
    const redisReply* entries = r->element[0]->elements == 2 ? r->element[0]->element[1] : nullptr;
    for (std::size_t i = 0; entries && i < entries->elements; ++i) {
        const redisReply* entry = entries->element[i];
        if (entry->type != REDIS_REPLY_ARRAY || entry->elements != 2) continue;
        const std::string id = ReplyString(entry->element[0]);
        std::string reqText, answerKey;
        const redisReply* fields = entry->element[1];
        // Fields arrive flat as name, value, name, value. The f + 1 bound ignores a name without a
        // value, and a field that is absent leaves its string empty.
        for (std::size_t f = 0; fields && f + 1 < fields->elements; f += 2) {
            const std::string name = ReplyString(fields->element[f]);
            if (name == "req") reqText = ReplyString(fields->element[f + 1]);
            if (name == "ans") answerKey = ReplyString(fields->element[f + 1]);
        }
        // Only a one-time key of this service takes an answer: a request
        // naming any other key (a player's record) is dropped.
        const std::string hex = answerKey.rfind(answerPrefix, 0) == 0
                                    ? answerKey.substr(answerPrefix.size())
                                    : std::string();
        // Exactly 32 lower-case digits must follow the prefix; an upper-case digit or one
        // character more makes the request count as naming a foreign key.
        const bool ownKey = hex.size() == kAnswerHexDigits &&
                            std::all_of(hex.begin(), hex.end(), [](char ch) {
                                return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
                            });
        // A request older than an answer's lifetime is not run, only marked and deleted below, so
        // a service returning after a long pause does not carry out old requests late. The id's
        // time comes from the Redis server and NowMillis from this machine, so a difference
        // between the clocks shifts the limit.
        const bool fresh = NowMillis() - IdMillis(id) < kAnswerLifetime.count();
        if (!ownKey) {
            engine::LogWarning("Database: a request to \"" + service +
                               "\" named no answer key of the service; it is dropped");
        } else if (fresh) {
            DbValue out;
            auto request = DbValue::Parse(reqText);
            DbStatus result = request && request->IsMap()
                                  ? handler(request->Normalized(), answerKey, &out)
                                  : DbStatus::Error(DbErrorCode::Invalid,
                                                    "the request is not a JSON map");
            DbValue::Map reply;
            reply["ok"] = result.ok();
            if (result.ok()) {
                // A null result leaves "answer" out of the reply.
                if (!out.IsNull()) reply["answer"] = out;
            } else {
                reply["code"] = CodeName(result.code);
                reply["error"] = result.message;
            }
            // The push comes first because PEXPIRE has no effect on a key that does not exist. If
            // the caller has already popped the answer, PEXPIRE replies 0, which is no error.
            Reply pushed = c->Command({"LPUSH", answerKey, DbValue(std::move(reply)).Dump()});
            if (st = ReplyStatus(pushed, *c); !st.ok()) return st;
            Reply expiry = c->Command(
                {"PEXPIRE", answerKey, std::to_string(kAnswerLifetime.count())});
            if (st = ReplyStatus(expiry, *c); !st.ok()) return st;
            // Counts requests that were answered, with success or with an error; dropped and stale
            // ones are left out.
            if (handled) ++*handled;
        }
        // Dropped and stale requests are marked too, or the next round would read them again. An
        // early return above leaves the mark where it was, so that request is read again.
        Reply mark = c->Command({"SET", lastKey, id});
        if (st = ReplyStatus(mark, *c); !st.ok()) return st;
        // Deleted after the mark: if this fails, the entry stays in the stream but lies at or
        // before the mark and is not read again.
        Reply del = c->Command({"XDEL", stream, id});
        if (st = ReplyStatus(del, *c); !st.ok()) return st;
    }
    return DbStatus::Ok();
}

}  // namespace platform
