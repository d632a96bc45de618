#pragma once

// HTTP GET on libcurl, off the main thread; the task completes on the main thread.
//
//   engine::WebRequestOptions options;
//   options.timeoutSeconds = 5;
//   engine::WebRequest::Get("https://example.org/", options)
//       .Then([](const engine::Task<engine::WebResponse>& t) {
//           const engine::WebResponse& r = t.Result();
//           if (r.Ok()) UseDate(r.Header("date"));
//       });
//
// Only http and https are spoken (redirects included, at most 5). The body is capped
// (maxBodyBytes); a larger body fails the request. Failures never throw: `error` says why.
// A transfer ends early when its `cancel` flag is set or on AbortAll (quitting aborts
// every transfer in flight, so a stalled server never holds up the exit).

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Task.h"

namespace engine {

struct WebResponse {
    long status = 0;
    // Header names in lower case; a repeated header keeps its last value.
    std::map<std::string, std::string> headers;
    std::string body;
    std::string error;  // empty when the exchange completed

    bool Ok() const { return error.empty() && status >= 200 && status < 300; }
    std::string Header(const std::string& name) const;
};

struct WebRequestOptions {
    double timeoutSeconds = 10;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t maxBodyBytes = 32u << 20;
    // Set (from any thread) to end the transfer with the error "aborted".
    std::shared_ptr<const std::atomic<bool>> cancel;
};

class WebRequest {
  public:
    static Task<WebResponse> Get(std::string url, WebRequestOptions options = {});
    // The same exchange on the calling thread.
    static WebResponse GetBlocking(const std::string& url, const WebRequestOptions& options = {});
    // Ends every transfer in flight at once (error "aborted"); later requests run as usual.
    static void AbortAll();
};

}  // namespace engine
