/*
 * Tests HTTP requests against a small socket server that runs on its own thread in the same
 * process. The server records the request and sends a canned reply, or holds the connection open
 * when the reply is empty, which gives the timeout and abort tests something to wait on.
 * Asynchronous requests are awaited by running engine frames, while blocking ones return the
 * response directly. Failures are read from the response's error text.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/WebRequest.h"

namespace {

// A one-connection HTTP server on 127.0.0.1 that answers with a fixed reply (or stays silent).
class TinyServer {
  public:
    // Binds and listens before the thread starts, so a client can connect as soon as the
    // constructor returns. The thread comes last because Serve uses the socket and the other
    // members.
    explicit TinyServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname reads the choice back for Url.
        addr.sin_port = 0;
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TinyServer() {
        // Must be set before the join, because Serve loops on this flag when the reply is empty.
        // On Linux, shutting down the listening socket also wakes an accept that is still waiting,
        // and Serve then returns.
        done_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Read this only after a response has arrived; the server thread fills the text before it
    // sends the reply.
    std::string Request() const { return request_; }

  private:
    void Serve() {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        // Takes what a single recv delivers, at most 4096 bytes, which is enough for the short
        // requests of these tests.
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n > 0) request_.assign(buf, static_cast<std::size_t>(n));
        if (!reply_.empty()) {
            ::send(c, reply_.data(), reply_.size(), 0);
        } else {
            while (!done_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(c);
    }
    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it on one thread while Serve polls it on another.
    std::atomic<bool> done_{false};
    std::string request_;
    std::thread thread_;
};

// The default body limit, 32u << 20, is 33,554,432 bytes, or 32 MiB.
engine::WebRequestOptions Options(double timeout, std::size_t maxBody = 32u << 20,
                                  std::vector<std::pair<std::string, std::string>> headers = {}) {
    engine::WebRequestOptions o;
    o.timeoutSeconds = timeout;
    o.maxBodyBytes = maxBody;
    o.headers = std::move(headers);
    return o;
}

// Runs frames while it waits, because the task's completion is delivered on the main thread. After
// 20 seconds it gives up, records a failure and returns an empty response, so a stuck request
// cannot hang the run.
engine::WebResponse Await(engine::Engine& engine, engine::Task<engine::WebResponse> t) {
    auto start = std::chrono::steady_clock::now();
    while (!t.IsDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        engine.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(t.IsDone());
    return t.IsDone() ? t.Result() : engine::WebResponse{};
}

TEST(WebRequest, GetReturnsStatusHeadersAndBodyOnTheMainThread) {
    engine::Engine engine;
    TinyServer server(
        "HTTP/1.1 200 OK\r\nDate: Sun, 27 Dec 2026 12:00:00 GMT\r\nContent-Length: 5\r\n"
        "Connection: close\r\n\r\nhello");
    auto task =
        engine::WebRequest::Get(server.Url("/time"), Options(5, 32u << 20, {{"X-Test", "1"}}));
    engine::WebResponse r = Await(engine, task);
    EXPECT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Date"), "Sun, 27 Dec 2026 12:00:00 GMT");
    EXPECT_EQ(r.body, "hello");
    EXPECT_NE(server.Request().find("GET /time"), std::string::npos);
    EXPECT_NE(server.Request().find("X-Test: 1"), std::string::npos);
}

TEST(WebRequest, TimeoutRefusedSchemesAndOversizedBodiesFail) {
    engine::Engine engine;
    {
        // An empty reply keeps the connection open without an answer, so the 0.3 second timeout
        // has to end the request.
        TinyServer silent("");
        engine::WebResponse r = Await(engine, engine::WebRequest::Get(silent.Url(), Options(0.3)));
        EXPECT_FALSE(r.Ok());
        EXPECT_FALSE(r.error.empty());
    }
    // No server is needed: the scheme alone gets these refused, and the refusal comes back as
    // error text.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://x"}) {
        engine::WebResponse r = engine::WebRequest::GetBlocking(url);
        EXPECT_FALSE(r.Ok()) << url;
        EXPECT_NE(r.error.find("only http"), std::string::npos) << url;
    }
    TinyServer big("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" +
                   std::string(100, 'x'));
    // The body is 100 bytes and the limit is 10, so the transfer fails although the server answers
    // with status 200.
    engine::WebResponse r = engine::WebRequest::GetBlocking(big.Url(), Options(5, 10));
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.error.find("larger than"), std::string::npos) << r.error;
    // The line break inside the value would end the X-A header and start a second one, so the
    // request is turned down. This needs no reply from the server, which has already used its one
    // connection.
    engine::WebResponse injected =
        engine::WebRequest::GetBlocking(big.Url(), Options(5, 10, {{"X-A", "1\r\nEvil: yes"}}));
    EXPECT_EQ(injected.error, "invalid request header");
}

TEST(WebRequest, CancelAndAbortAllEndAStalledTransferAtOnce) {
    for (const bool useAbortAll : {false, true}) {
        SCOPED_TRACE(useAbortAll ? "AbortAll" : "cancel flag");
        TinyServer silent("");
        // Shared ownership lets the test and the request thread look at the same flag.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        // With a timeout of 30 seconds, finishing in under 10 shows that the abort ended the
        // transfer and not the timeout.
        engine::WebRequestOptions options = Options(30);
        options.cancel = cancel;
        engine::WebResponse r;
        const auto start = std::chrono::steady_clock::now();
        std::thread request([&] { r = engine::WebRequest::GetBlocking(silent.Url(), options); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the transfer is waiting
        if (useAbortAll)
            engine::WebRequest::AbortAll();
        else
            *cancel = true;
        // The response is written by the request thread, so it may be read only after this join.
        request.join();
        EXPECT_EQ(r.error, "aborted");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // Later requests run as usual.
    TinyServer ok("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    // Shows that AbortAll ends the transfers of that moment and does not block requests started
    // afterwards.
    EXPECT_EQ(engine::WebRequest::GetBlocking(ok.Url(), Options(5)).body, "ok");
}

}  // namespace
