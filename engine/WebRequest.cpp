/*
 * Performs HTTP GETs with libcurl, each on its own easy and multi handle. Get queues a job on a
 * pool of network workers; the job runs GetBlocking and posts the response to the main-thread
 * queue, where the task completes. While a transfer runs, its multi handle sits in a shared
 * registry guarded by one mutex. An abort raises a generation counter and then wakes the
 * registered handles, and each transfer loop compares the counter with the value it read at its
 * start. At exit a closed flag also turns new requests away.
 */
#include "engine/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "engine/WorkerPool.h"

namespace engine {
namespace {

// Shared by both libcurl callbacks of one transfer. tooLarge records why the body callback
// stopped, since libcurl itself reports just a write error.
struct Transfer {
    WebResponse* response;
    std::size_t maxBody;
    bool tooLarge = false;
};

// Collects the body and enforces the cap. With maxBody 10 and 8 bytes held, a chunk of 3 makes 11
// and is refused whole, while a chunk of 2 fits exactly.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t->response->body.size() + n > t->maxBody) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    t->response->body.append(data, n);
    return n;
}

std::string Trim(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// Receives one header line per call, line ending included, which Trim removes. Only the first
// colon splits, so "Date: Mon 10:30" gives the key "date" and the value "Mon 10:30".
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        t->response->headers.clear();  // a new response (after a redirect)
        return n;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) return n;
    std::string name = Trim(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    t->response->headers[name] = Trim(line.substr(colon + 1));
    return n;
}

// A line break would end the header early and begin another, and a NUL would cut the text short at
// c_str().
bool SafeHeaderText(const std::string& s) {
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Transfers in flight, so that AbortAll can end them and wake their waits.
// Constant-initialised: usable during static destruction.
std::mutex g_activeMutex;
std::condition_variable g_activeDone;
std::set<CURLM*>* g_active = nullptr;
// Each abort adds one. A transfer is aborted when the value differs from the one it read at its
// start, so nothing has to be reset for later requests.
std::atomic<std::uint64_t> g_abortGeneration{0};
std::atomic<bool> g_curlClosed{false};

void WakeAll() {
    // Held during the wakeups: ActiveTransfer's destructor needs the same mutex, so no registered
    // handle can be cleaned up while it is being woken.
    std::lock_guard lock(g_activeMutex);
    if (g_active)
        for (CURLM* multi : *g_active) curl_multi_wakeup(multi);
}

// Ends the transfers in flight and waits (briefly) until they have let go of libcurl.
void AbortAndDrain() {
    // Raised before the wakeup; a transfer woken first would see the old value and go back to
    // polling.
    ++g_abortGeneration;
    WakeAll();
    std::unique_lock lock(g_activeMutex);
    g_activeDone.wait_for(lock, std::chrono::seconds(2),
                          [] { return !g_active || g_active->empty(); });
}

// libcurl's global state outlives the pool that uses it; at exit the transfers still
// running are aborted before it goes.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() {
        g_curlClosed = true;
        AbortAndDrain();
        curl_global_cleanup();
    }
};
void EnsureCurl() {
    static CurlGlobal global;
}

// The request pool; at exit, transfers in flight are aborted before its workers are joined.
struct NetWorkers {
    WorkerPool pool{4, MainThreadQueue::kNetworkWaitLimit};
    ~NetWorkers() {
        g_curlClosed = true;  // queued requests that start now end at once
        AbortAndDrain();
    }
};

WorkerPool& NetPool() {
    // Builds CurlGlobal before the pool, so that static destruction, which runs in reverse, joins
    // the workers before libcurl's global cleanup.
    EnsureCurl();
    static NetWorkers workers;
    return workers.pool;
}

// Registers a transfer's multi handle while it runs.
class ActiveTransfer {
  public:
    explicit ActiveTransfer(CURLM* multi) : multi_(multi) {
        std::lock_guard lock(g_activeMutex);
        if (!g_active) g_active = new std::set<CURLM*>();  // never freed: used at exit
        g_active->insert(multi_);
    }
    ~ActiveTransfer() {
        std::lock_guard lock(g_activeMutex);
        g_active->erase(multi_);
        g_activeDone.notify_all();
    }
    ActiveTransfer(const ActiveTransfer&) = delete;
    ActiveTransfer& operator=(const ActiveTransfer&) = delete;

  private:
    CURLM* multi_;
};

}  // namespace

std::string WebResponse::Header(const std::string& name) const {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    auto it = headers.find(key);
    return it == headers.end() ? std::string() : it->second;
}

void WebRequest::AbortAll() {
    // Does not wait for the transfers to end, unlike AbortAndDrain, and leaves g_curlClosed alone
    // so that new requests still start.
    ++g_abortGeneration;
    WakeAll();
}

WebResponse WebRequest::GetBlocking(const std::string& url, const WebRequestOptions& options) {
    WebResponse response;
    if (g_curlClosed) {
        response.error = "aborted";
        return response;
    }
    EnsureCurl();
    // Read before the handles are set up, so an abort during the setup is noticed by the first
    // stop() check.
    const std::uint64_t generation = g_abortGeneration.load();
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        response.error = "only http and https URLs are allowed";
        return response;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = "cannot start a transfer";
        return response;
    }
    Transfer transfer{&response, options.maxBodyBytes};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headerList = nullptr;
    for (auto& [k, v] : options.headers) {
        if (!SafeHeaderText(k) || !SafeHeaderText(v) || k.empty() ||
            k.find(':') != std::string::npos) {
            response.error = "invalid request header";
            curl_easy_cleanup(curl);
            curl_slist_free_all(headerList);
            return response;
        }
        headerList = curl_slist_append(headerList, (k + ": " + v).c_str());
    }
    // At least 1 ms, because libcurl takes a CURLOPT_TIMEOUT_MS of 0 as no limit; a zero or
    // negative option thus becomes 1.
    long timeoutMs = static_cast<long>(std::max(0.001, options.timeoutSeconds) * 1000);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (headerList) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    // One multi handle per transfer: its wait can be woken, so an abort ends it at once.
    CURLcode rc = CURLE_OK;
    bool aborted = false;
    CURLM* multi = curl_multi_init();
    if (!multi) {
        rc = CURLE_OUT_OF_MEMORY;
    } else {
        curl_multi_add_handle(multi, curl);
        {
            // Must go out of scope before curl_multi_cleanup, or WakeAll could reach a freed
            // handle.
            ActiveTransfer active(multi);
            const auto stop = [&] {
                return g_abortGeneration.load() != generation ||
                       (options.cancel && options.cancel->load());
            };
            int running = 1;
            while (running) {
                if (stop()) {
                    aborted = true;
                    break;
                }
                if (curl_multi_perform(multi, &running) != CURLM_OK) {
                    rc = CURLE_FAILED_INIT;
                    break;
                }
                // Setting the cancel flag does not wake this wait, so the 100 ms limit bounds how
                // long it goes unseen here; an abort wakes it at once.
                if (running && curl_multi_poll(multi, nullptr, 0, 100, nullptr) != CURLM_OK) {
                    rc = CURLE_FAILED_INIT;
                    break;
                }
            }
        }
        // curl_multi_perform reports errors of the multi handle only; the transfer's own result
        // comes from its DONE message.
        if (!aborted && rc == CURLE_OK) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) rc = msg->data.result;
        }
        curl_multi_remove_handle(multi, curl);
        curl_multi_cleanup(multi);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // An oversized body also leaves a write error in rc, so tooLarge is tested first to give the
    // more useful message.
    if (aborted)
        response.error = "aborted";
    else if (transfer.tooLarge)
        response.error =
            "response body larger than " + std::to_string(options.maxBodyBytes) + " bytes";
    else if (rc != CURLE_OK)
        response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    curl_slist_free_all(headerList);
    curl_easy_cleanup(curl);
    return response;
}

Task<WebResponse> WebRequest::Get(std::string url, WebRequestOptions options) {
    TaskCompletionSource<WebResponse> source;
    NetPool().Submit([source, url = std::move(url), options = std::move(options)] {
        WebResponse r = GetBlocking(url, options);
        // Completion always goes through the main-thread queue.
        MainThreadQueue::Get().Post(
            [source, r = std::move(r)]() mutable { source.SetResult(std::move(r)); });
    });
    return source.GetTask();
}

}  // namespace engine
