#include "online/matcher/MatchingService.h"

#include <openssl/rand.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

using platform::DbPath;
using platform::DbStatus;
using platform::DbValue;

namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DbValue WithoutStamp(const DbValue& entry) {
    DbValue out = entry;
    out.MutableMap().erase("queuedAt");
    return out;
}

bool RandomBytes(unsigned char* out, int n) {
    return RAND_bytes(out, n) == 1;
}

}  // namespace

bool MatcherSettings::LoadRemoteDefaults(const std::string& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "cannot open " + file;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto doc = DbValue::Parse(ss.str(), error);
    if (!doc) return false;
    // Remote-settings file: parallel "_keys" / "_values" lists whose values hold
    // the key's JSON object under "StringValue".
    const DbValue& dict = doc->At({"DefaultsDictionary"});
    const auto& keys = dict.At({"_keys"}).AsList();
    const auto& values = dict.At({"_values"}).AsList();
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        DbValue model = values[i].At({"StringValue"});
        if (model.IsString()) model = DbValue::Parse(model.AsString()).value_or(DbValue());
        const std::string& key = keys[i].AsString();
        if (key == "INGAME_DATA" && model.At({"TURN_MAX_TIME"}).IsNumber())
            TURN_MAX_TIME = model.At({"TURN_MAX_TIME"}).AsDouble();
        if (key == "GAME_PLAY" && model.At({"BOT_WAIT_TIME"}).IsNumber())
            BOT_WAIT_TIME = model.At({"BOT_WAIT_TIME"}).AsDouble();
    }
    return true;
}

MatchingService::MatchingService(std::shared_ptr<platform::IDatabaseBackend> db,
                                 MatcherSettings settings, Clock clock)
    : db_(std::move(db)), settings_(std::move(settings)), clock_(std::move(clock)) {
    if (!clock_) clock_ = NowMs;
}

std::string MatchingService::NewGameId() {
    unsigned char bytes[16];
    if (!RandomBytes(bytes, sizeof(bytes))) return {};
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}

DbPath MatchingService::Path(const std::string& relative) const {
    return DbPath::Parse(settings_.environment + relative, false, nullptr).value_or(DbPath{});
}

void MatchingService::Log(const std::string& text) const {
    if (log) log(text);
}

std::vector<MatchedGame> MatchingService::RunOnce() {
    std::vector<MatchedGame> games;
    DbValue queues;
    DbStatus st = db_->Read(Path("queue"), &queues);
    if (!st.ok()) {
        Log("Matcher: cannot read the queues: " + st.message);
        return games;
    }
    for (const auto& [rank, queue] : queues.AsMap()) {
        if (!platform::DbKeyIsValid(rank)) continue;
        auto made = MatchRank(rank);
        games.insert(games.end(), made.begin(), made.end());
    }
    return games;
}

std::vector<MatchedGame> MatchingService::MatchRank(const std::string& rank) {
    std::vector<std::pair<DbValue, DbValue>> claimed;
    const std::int64_t staleMs =
        static_cast<std::int64_t>((settings_.BOT_WAIT_TIME + settings_.staleMargin) * 1000.0);
    auto claim = [&](const DbValue& current) -> std::optional<DbValue> {
        claimed.clear();  // the function may run again with fresh data
        if (!current.IsMap()) return std::nullopt;
        const std::int64_t now = clock_();
        DbValue::Map queue = current.AsMap();
        bool changed = false;
        for (auto it = queue.begin(); it != queue.end();) {
            DbValue& entry = it->second;
            // An entry must be a record of the player named by its key.
            if (!entry.IsMap() || entry.At({"uid"}).AsString() != it->first) {
                it = queue.erase(it);
                changed = true;
                continue;
            }
            const DbValue& stamp = entry.At({"queuedAt"});
            // Entries are written by clients: a stamp that is negative or far in
            // the future is not one of ours (and would overflow the age below).
            const bool forged =
                stamp.IsInt() && (stamp.AsInt() < 0 || stamp.AsInt() - now > staleMs);
            if (!stamp.IsInt() || forged) {
                entry.MutableMap()["queuedAt"] = DbValue(static_cast<long long>(now));
                changed = true;
            } else if (now - stamp.AsInt() > staleMs) {
                it = queue.erase(it);
                changed = true;
                continue;
            }
            ++it;
        }
        std::vector<std::pair<std::int64_t, std::string>> order;
        for (const auto& [key, entry] : queue)
            order.emplace_back(entry.At({"queuedAt"}).AsInt(), key);
        std::sort(order.begin(), order.end());
        for (std::size_t i = 0; i + 1 < order.size(); i += 2) {
            const auto& a = order[i].second;
            const auto& b = order[i + 1].second;
            claimed.emplace_back(queue[a], queue[b]);
        }
        for (const auto& [a, b] : claimed) {
            queue.erase(a.At({"uid"}).AsString());
            queue.erase(b.At({"uid"}).AsString());
            changed = true;
        }
        if (!changed) return std::nullopt;
        return queue.empty() ? DbValue() : DbValue(std::move(queue));
    };
    DbValue committed;
    DbStatus st = db_->Transact(Path("queue/" + rank), claim, &committed);
    std::vector<MatchedGame> games;
    if (!st.ok()) {
        if (st.code != platform::DbErrorCode::Aborted)
            Log("Matcher: queue " + rank + " not claimed: " + st.message);
        return games;
    }
    for (const auto& [a, b] : claimed) {
        MatchedGame game;
        if (CreateGame(rank, a, b, &game))
            games.push_back(std::move(game));
        else
            PutBack(rank, {a, b});
    }
    return games;
}

bool MatchingService::CreateGame(const std::string& rank, const DbValue& a, const DbValue& b,
                                 MatchedGame* out) {
    const std::string uidA = a.At({"uid"}).AsString();
    const std::string uidB = b.At({"uid"}).AsString();
    unsigned char coin = 0;
    RandomBytes(&coin, 1);
    const std::string& first = (coin & 1) ? uidB : uidA;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string id = NewGameId();
        if (id.empty()) break;
        DbValue game(DbValue::Map{
            {"id", DbValue(id)},
            {"players", DbValue(DbValue::List{WithoutStamp(a), WithoutStamp(b)})},
            {"data", DbValue(DbValue::Map{{"player", DbValue(first)},
                                          {"turnTime", DbValue(settings_.TURN_MAX_TIME)},
                                          {"gameFinished", DbValue(false)}})}});
        bool clash = false;
        DbValue committed;
        DbStatus st = db_->Transact(
            Path("games/" + id),
            [&](const DbValue& current) -> std::optional<DbValue> {
                clash = !current.IsNull();
                if (clash) return std::nullopt;
                return game.Normalized();
            },
            &committed);
        if (clash) continue;
        if (!st.ok()) {
            Log("Matcher: game not created: " + st.message);
            return false;
        }
        // The record exists before either player hears of it.
        for (const auto& uid : {uidA, uidB}) {
            DbStatus written;
            for (int i = 0; i < 3; ++i) {
                written = db_->Transact(
                    Path("users/" + uid + "/currentGame"),
                    [&id](const DbValue&) { return std::optional<DbValue>(DbValue(id)); },
                    &committed);
                if (written.ok()) break;
            }
            if (!written.ok()) Log("Matcher: assignment not written: " + written.message);
        }
        *out = MatchedGame{id, rank, uidA, uidB};
        return true;
    }
    return false;
}

void MatchingService::PutBack(const std::string& rank, const std::vector<DbValue>& entries) {
    DbValue committed;
    db_->Transact(
        Path("queue/" + rank),
        [&](const DbValue& current) -> std::optional<DbValue> {
            DbValue queue = current.IsMap() ? current : DbValue(DbValue::Map{});
            for (const auto& e : entries) {
                const std::string& uid = e.At({"uid"}).AsString();
                if (!queue.Find({uid})) queue.MutableMap()[uid] = e;
            }
            return queue;
        },
        &committed);
}

MatcherThread::MatcherThread(std::shared_ptr<platform::IDatabaseBackend> db,
                             MatcherSettings settings, std::function<void(const std::string&)> log)
    : service_(std::move(db), settings), interval_(settings.interval) {
    service_.log = std::move(log);
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            lock.unlock();
            games_ += service_.RunOnce().size();
            lock.lock();
            cv_.wait_for(lock, interval_, [this] { return stop_; });
        }
    });
}

MatcherThread::~MatcherThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}
