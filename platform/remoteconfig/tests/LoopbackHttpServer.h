#pragma once

// One-thread HTTP servers on a loopback port for tests: LoopbackHttpServer
// answers every request with the configured status, headers and body, optionally
// after a delay, or asks a handler for each request's path (LoopbackRoutes is a
// path table for it); StalledHttpServer accepts connections and never answers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A socket listening on a free loopback port; the port in `port`.
inline int ListenOnLoopback(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so tests running side by side do not collide;
    // getsockname reads the chosen number back, in network byte order.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    ::listen(fd, 16);
    return fd;
}

class LoopbackHttpServer {
  public:
    struct Response {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::chrono::milliseconds delay{0};
        bool stall = false;  // hold the connection open without answering until the server stops
    };
    using Handler = std::function<Response(const std::string& path)>;

    explicit LoopbackHttpServer(Response response)
        : LoopbackHttpServer(Handler([response](const std::string&) { return response; })) {}
    explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
        // The port is known before the thread starts, so Url is valid and port_ is not written
        // again while Serve runs.
        fd_ = ListenOnLoopback(&port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        // The flag alone would not wake a thread blocked in accept. Shutting the socket down makes
        // accept fail, and Serve returns on that. A reply still in its delay is waited out by the
        // join.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        // Closed after the join, because until then Serve may still append to the list.
        for (int c : stalled_) ::close(c);
    }

    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Requests() const { return requests_.load(); }
    // Requests received for one path.
    int Requests(const std::string& path) const {
        // The server thread updates the map while a test reads it. A path not requested yet counts
        // as 0 and gets no entry.
        std::lock_guard lock(mutex_);
        auto it = perPath_.find(path);
        return it == perPath_.end() ? 0 : it->second;
    }

  private:
    void Serve() {
        while (!stop_) {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buf[1024];
            // The headers may arrive in several pieces, so reading goes on until the blank line
            // that ends them. A request body is not waited for, which suits GET. If the client
            // closes early, what came so far is still handled.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string path;
            const auto sp = request.find(' ');
            // For "GET /a.txt HTTP/1.1" the spaces are at 3 and 10, so substr(4, 6) gives
            // "/a.txt". A query string stays part of the path.
            if (sp != std::string::npos) path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
            {
                std::lock_guard lock(mutex_);
                ++perPath_[path];
            }
            // Counted before the answer is sent, so a client that holds its reply is already
            // included in Requests.
            ++requests_;
            // Called on the server thread with mutex_ released; a handler that shares data with
            // the test must do its own locking, as LoopbackRoutes does.
            const Response response = handler_(path);
            if (response.stall) {
                stalled_.push_back(client);
                continue;
            }
            // The delay holds up the single thread, so further connections wait in the listen
            // queue meanwhile.
            std::this_thread::sleep_for(response.delay);
            std::string out = "HTTP/1.1 " + std::to_string(response.status) + " X\r\n";
            for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
            // Length and Connection are added here, so a configured header list should leave them
            // out.
            out += "Content-Length: " + std::to_string(response.body.size()) +
                   "\r\nConnection: close\r\n\r\n";
            // MSG_NOSIGNAL matters when the client has timed out and closed: without it the send
            // could end the test process with SIGPIPE.
            out += response.body;
            (void)!::send(client, out.data(), out.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::map<std::string, int> perPath_;
    std::vector<int> stalled_;  // touched by the server thread only, then by the destructor
    std::thread thread_;
};

// A path table for LoopbackHttpServer's handler, changeable while the server runs:
//   LoopbackRoutes routes;  LoopbackHttpServer server(routes.Handler());
//   routes.Set("/a.txt", {200, {}, "alpha"});   // unknown paths answer 404
class LoopbackRoutes {
  public:
    void Set(const std::string& path, LoopbackHttpServer::Response r) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(r);
    }
    // The handler keeps a pointer to this table, so the table must outlive the server: declare it
    // first.
    LoopbackHttpServer::Handler Handler() {
        return [this](const std::string& path) {
            std::lock_guard lock(mutex_);
            auto it = routes_.find(path);
            // Returns a copy made under the lock, so a later Set does not change an answer already
            // being sent.
            return it == routes_.end() ? LoopbackHttpServer::Response{404, {}, "not found"} : it->second;
        };
    }

  private:
    std::mutex mutex_;
    std::map<std::string, LoopbackHttpServer::Response> routes_;
};

// Accepts every connection and never answers; counts the connections accepted and
// those the client has closed since.
class StalledHttpServer {
  public:
    StalledHttpServer() {
        fd_ = ListenOnLoopback(&port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StalledHttpServer() {
        stop_ = true;
        // Serve wakes from poll at least about every 20 ms and sees the flag, so the listening
        // socket can stay open until the thread has ended.
        thread_.join();
        ::close(fd_);
    }

    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Accepted() const { return accepted_.load(); }
    int ClosedByClient() const { return closed_.load(); }

  private:
    void Serve() {
        // Entry 0 is the listening socket; clients start at index 1, which is why the loops below
        // do too.
        std::vector<pollfd> fds{{fd_, POLLIN, 0}};
        while (!stop_) {
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client >= 0) {
                    ++accepted_;
                    fds.push_back({client, POLLIN, 0});
                }
            }
            for (std::size_t i = 1; i < fds.size();) {
                char buf[1024];
                // Request bytes are read and dropped. A result of 0 (closed) or below (reset)
                // means the client has gone.
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
                    ::recv(fds[i].fd, buf, sizeof buf, 0) <= 0) {
                    ++closed_;
                    ::close(fds[i].fd);
                    // Erasing moves the next client into slot i, so i is not advanced: with
                    // clients A and B at 1 and 2, removing A puts B at 1.
                    fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                fds[i].revents = 0;
                ++i;
            }
        }
        // Connections still open at the stop are closed without adding to closed_, which counts
        // departures by the client.
        for (std::size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> closed_{0};
    std::thread thread_;
};
