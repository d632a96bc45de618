#include "engine/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "engine/WorkerPool.h"

namespace engine {
namespace {

struct Transfer {
    WebResponse* response;
    std::size_t maxBody;
    bool tooLarge = false;
};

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

bool SafeHeaderText(const std::string& s) {
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// libcurl's global state outlives the pool that uses it.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};
void EnsureCurl() {
    static CurlGlobal global;
}

WorkerPool& NetPool() {
    EnsureCurl();
    static WorkerPool pool(4);
    return pool;
}

}  // namespace

std::string WebResponse::Header(const std::string& name) const {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    auto it = headers.find(key);
    return it == headers.end() ? std::string() : it->second;
}

WebResponse WebRequest::GetBlocking(const std::string& url, const WebRequestOptions& options) {
    EnsureCurl();
    WebResponse response;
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
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    if (transfer.tooLarge)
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
