#pragma once

// One-thread HTTP servers on a loopback port for tests: LoopbackHttpServer
// answers every request with the configured status, headers and body, optionally
// after a delay; StalledHttpServer accepts connections and never answers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LoopbackHttpServer {
  public:
    struct Response {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::chrono::milliseconds delay{0};
    };

    explicit LoopbackHttpServer(Response response) : response_(std::move(response)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 16);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }

    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Requests() const { return requests_.load(); }

  private:
    void Serve() {
        while (!stop_) {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            ++requests_;
            std::this_thread::sleep_for(response_.delay);
            std::string out = "HTTP/1.1 " + std::to_string(response_.status) + " X\r\n";
            for (const auto& [name, value] : response_.headers) out += name + ": " + value + "\r\n";
            out += "Content-Length: " + std::to_string(response_.body.size()) +
                   "\r\nConnection: close\r\n\r\n";
            out += response_.body;
            (void)!::send(client, out.data(), out.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    Response response_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// Accepts every connection and never answers; counts the connections accepted and
// those the client has closed since.
class StalledHttpServer {
  public:
    StalledHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 16);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StalledHttpServer() {
        stop_ = true;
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
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
                    ::recv(fds[i].fd, buf, sizeof buf, 0) <= 0) {
                    ++closed_;
                    ::close(fds[i].fd);
                    fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                fds[i].revents = 0;
                ++i;
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> closed_{0};
    std::thread thread_;
};
