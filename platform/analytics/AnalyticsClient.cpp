#include "platform/analytics/AnalyticsClient.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/Application.h"
#include "engine/Log.h"
#include "platform/database/DatabaseBackend.h"
#include "platform/jsonlines/JsonLinesFile.h"
#include "engine/ThreadName.h"

namespace platform {
namespace {

// Guards g_path, which any logging thread may read while another sets it. An empty g_path means
// "not set" and makes FilePath fall back to the persistent-data folder.
std::mutex g_pathMutex;
std::filesystem::path g_path;

// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string Cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // text[n] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so n moves back to that character's lead byte. With "a" plus a two-byte character
    // and a limit of 2, text[2] is a continuation byte, n becomes 1 and "a" remains.
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}

// Hands lines to the server's analytics stream, one at a time, from its own thread.
class StreamSender {
  public:
    // Stops without draining: lines still queued are not sent to the backend. The join waits for
    // an AppendAnalytics call in progress, and stop_ is set under the lock so the thread cannot
    // miss it between testing its condition and going to sleep.
    ~StreamSender() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void SetBackend(std::shared_ptr<IDatabaseBackend> backend) {
        std::lock_guard lock(mutex_);
        backend_ = std::move(backend);
    }

    void Push(const std::string& line) {
        std::unique_lock lock(mutex_);
        if (!backend_) return;
        if (queue_.size() >= AnalyticsClient::kMaxQueued) {
            queue_.pop_front();
            ++dropped_;
        }
        queue_.push_back({++nextSeq_, backend_, line});
        if (!thread_.joinable()) thread_ = engine::StartNamedThread("analytics", [this] { Run(); });
        lock.unlock();
        wake_.notify_all();
    }

    bool Flush(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // An empty queue alone is not enough, since a line may still be in the backend's hands;
        // sending_ covers that time.
        return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !sending_; });
    }

    std::size_t Dropped() {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

  private:
    struct Item {
        std::uint64_t seq = 0;
        std::shared_ptr<IDatabaseBackend> backend;
        std::string line;
    };

    void Run() {
        std::unique_lock lock(mutex_);
        auto retryWait = std::chrono::milliseconds(250);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            // The line is copied and left at the front while it is sent. A failed attempt thus
            // keeps its place in the order, and the lock can be released so that Push does not
            // wait for the backend.
            Item item = queue_.front();
            sending_ = true;
            lock.unlock();
            const DbStatus st = item.backend->AppendAnalytics(item.line);
            lock.lock();
            sending_ = false;
            if (st.code == DbErrorCode::Unavailable) {
                // Offline: keep the line and try again later (the file has it meanwhile).
                idle_.notify_all();
                wake_.wait_for(lock, retryWait, [this] { return stop_; });
                // The waits run 250, 500, 1000 and so on up to 16000 ms, then stay at 30000. New
                // lines do not cut a wait short, because its condition looks at stop_ alone.
                retryWait = std::min(retryWait * 2, std::chrono::milliseconds(30000));
                continue;
            }
            retryWait = std::chrono::milliseconds(250);
            // (A full queue may have dropped it meanwhile.)
            if (!queue_.empty() && queue_.front().seq == item.seq) queue_.pop_front();
            if (st.code == DbErrorCode::Unsupported) {
                // This database keeps no analytics: forget it and what waits for it.
                std::erase_if(queue_, [&](const Item& i) { return i.backend == item.backend; });
                // SetBackend may have installed another backend during the call, and that one must
                // stay.
                if (backend_ == item.backend) backend_.reset();
            } else if (!st.ok()) {
                ++dropped_;
                engine::LogWarning("Analytics: the stream refused a line: " + st.message);
            }
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    std::shared_ptr<IDatabaseBackend> backend_;
    std::size_t dropped_ = 0;
    std::uint64_t nextSeq_ = 0;
    bool sending_ = false;
    bool stop_ = false;
    std::thread thread_;
};

StreamSender& Sender() {
    static StreamSender sender;
    return sender;
}

const char* TypeName(const AnalyticsParameter& p) {
    // The index follows the order of the variant's alternatives in AnalyticsParameter. Reordering
    // them there without changing this switch would label values with the wrong type.
    switch (p.value.index()) {
        case 0:
            return "int";
        case 1:
            return "double";
        default:
            return "text";
    }
}

}  // namespace

std::filesystem::path AnalyticsClient::FilePath() {
    {
        std::lock_guard lock(g_pathMutex);
        if (!g_path.empty()) return g_path;
    }
    return engine::Application::PersistentDataPath() / kFileName;
}

void AnalyticsClient::SetFilePath(const std::filesystem::path& path) {
    std::lock_guard lock(g_pathMutex);
    g_path = path;
}

bool AnalyticsClient::LogEvent(std::string_view name) {
    return LogEvent(name, {});
}

bool AnalyticsClient::LogEvent(std::string_view name,
                               const std::vector<AnalyticsParameter>& parameters) {
    AnalyticsRecord r;
    r.kind = "event";
    r.name = std::string(name);
    r.parameters = parameters;
    return Emit(std::move(r));
}

bool AnalyticsClient::SetCurrentScreen(std::string_view screenName, std::string_view screenClass) {
    AnalyticsRecord r;
    r.kind = "screen";
    r.name = std::string(screenName);
    r.screenClass = std::string(screenClass);
    return Emit(std::move(r));
}

void AnalyticsClient::SetStreamBackend(std::shared_ptr<IDatabaseBackend> backend) {
    Sender().SetBackend(std::move(backend));
}

bool AnalyticsClient::FlushStream(std::chrono::milliseconds timeout) {
    return Sender().Flush(timeout);
}

std::size_t AnalyticsClient::StreamDropped() {
    return Sender().Dropped();
}

std::string AnalyticsClient::ToLine(const AnalyticsRecord& record) {
    // The ordered variant keeps keys in insertion order, so a line starts with time, kind and
    // name.
    nlohmann::ordered_json j;
    j["time"] = record.time;
    j["kind"] = record.kind;
    j["name"] = record.name;
    if (!record.parameters.empty()) {
        // This reference points into j, whose ordered storage may move when a key is added. No key
        // may be added to j while the list is being filled.
        auto& list = j["parameters"] = nlohmann::ordered_json::array();
        for (const AnalyticsParameter& p : record.parameters) {
            nlohmann::ordered_json e;
            e["name"] = p.name;
            e["type"] = TypeName(p);
            std::visit(
                [&e](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    // JSON has no infinities or NaN: those travel as null.
                    if constexpr (std::is_same_v<V, double>)
                        e["value"] = std::isfinite(v) ? nlohmann::ordered_json(v) : nullptr;
                    else
                        e["value"] = v;
                },
                p.value);
            list.push_back(std::move(e));
        }
    }
    if (record.kind == "screen") j["screenClass"] = record.screenClass;
    // Invalid UTF-8 is replaced rather than refused.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool AnalyticsClient::FromLine(std::string_view line, AnalyticsRecord* out) {
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
    // fails the next test.
    auto j = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (!j.is_object()) return false;
    auto text = [&j](const char* key, std::string* v) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return false;
        *v = it->get<std::string>();
        return true;
    };
    AnalyticsRecord r;
    if (!text("kind", &r.kind) || !text("name", &r.name)) return false;
    if (r.kind != "event" && r.kind != "screen") return false;
    // The time and the screen class are optional: when absent or not text they stay empty and the
    // record still counts.
    text("time", &r.time);
    text("screenClass", &r.screenClass);
    if (auto it = j.find("parameters"); it != j.end() && it->is_array()) {
        for (const auto& e : *it) {
            if (!e.is_object() || !e.contains("name") || !e["name"].is_string()) return false;
            const std::string name = e["name"].get<std::string>();
            const std::string type = e.value("type", std::string());
            const auto& v = e.contains("value") ? e["value"] : nlohmann::json();
            // The stored type decides, not the look of the number: 7 marked "double" comes back as
            // 7.0, while 7.5 marked "int" rejects the whole record. A null double becomes NaN, so
            // an infinity written by ToLine returns as NaN.
            if (type == "int" && v.is_number_integer())
                r.parameters.emplace_back(name, v.get<std::int64_t>());
            else if (type == "double" && (v.is_number() || v.is_null()))
                r.parameters.emplace_back(name, v.is_null() ? std::nan("") : v.get<double>());
            else if (type == "text" && v.is_string())
                r.parameters.emplace_back(name, v.get<std::string>());
            else
                return false;
        }
    }
    *out = std::move(r);
    return true;
}

// Trims before building the line, so file and stream carry the same bounded text. The push happens
// whether or not the file write succeeded; the return value speaks for the file alone. Threads
// logging at once may reach Push in another order than they wrote the file.
bool AnalyticsClient::Emit(AnalyticsRecord record) {
    record.time = UtcTimestampNow();
    record.name = Cut(record.name, kMaxNameBytes);
    record.screenClass = Cut(record.screenClass, kMaxNameBytes);
    if (record.parameters.size() > kMaxParameters)
        record.parameters.erase(record.parameters.begin() + kMaxParameters,
                                record.parameters.end());
    for (AnalyticsParameter& p : record.parameters) {
        p.name = Cut(p.name, kMaxNameBytes);
        if (auto* s = std::get_if<std::string>(&p.value)) *s = Cut(*s, kMaxTextBytes);
    }
    const std::string line = ToLine(record);
    const bool written = AppendLockedLine(FilePath(), line + "\n");
    if (!written) engine::LogWarning("Analytics: " + FilePath().string() + " cannot be written");
    Sender().Push(line);
    return written;
}

std::vector<AnalyticsRecord> AnalyticsClient::ReadAll() {
    return ReadAll(FilePath());
}

std::vector<AnalyticsRecord> AnalyticsClient::ReadAll(const std::filesystem::path& path) {
    std::vector<AnalyticsRecord> out;
    for (const std::string& line : ReadLockedLines(path)) {
        AnalyticsRecord r;
        if (FromLine(line, &r)) out.push_back(std::move(r));
    }
    return out;
}

}  // namespace platform
