/*
 * The constructor binds and listens before it starts the thread, so the address is usable as soon
 * as the object exists. That thread takes one connection at a time, reads up to the blank line
 * that ends the head, answers from the route table and closes. Test code shares the routes and
 * counts with it under one mutex. The stalled clients belong to the thread alone until the
 * destructor has joined it and closes them.
 */
#pragma once

// A one-thread HTTP server on a loopback port for tests, answering by request path: each path
// has a status and body (404 when unknown), or stalls (accepts and never answers until the
// server stops). Counts the requests of each path.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PathHttpServer {
  public:
    struct Response {
        int status = 200;
        std::string body;
        bool stall = false;
    };

    PathHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The zeroed address asked for port 0, so the kernel picked a free port; it is read back
        // here for Url().
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 16);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PathHttpServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        for (int c : stalled_) ::close(c);
    }

    void Set(const std::string& path, Response r) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(r);
    }
    std::string Url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Requests(const std::string& path) {
        std::lock_guard lock(mutex_);
        // Indexing adds a zero entry for a path not requested yet, which leaves TotalRequests()
        // unchanged.
        return counts_[path];
    }
    int TotalRequests() {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (auto& [p, c] : counts_) n += c;
        return n;
    }

  private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // Waits at most 50 ms, so the stop flag is looked at again even when nobody connects.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string path;
            const auto sp = request.find(' ');
            // For "GET /k.txt HTTP/1.1" the spaces are at 3 and 10, giving 6 characters from 4:
            // "/k.txt". A query string would stay part of the path.
            if (sp != std::string::npos) path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
            Response r{404, "not found", false};
            {
                std::lock_guard lock(mutex_);
                // Counted before the lookup, so unknown and stalled paths count too.
                ++counts_[path];
                auto it = routes_.find(path);
                if (it != routes_.end()) r = it->second;
            }
            if (r.stall) {
                // Kept open, since closing it would end the client's wait.
                stalled_.push_back(client);
                continue;
            }
            std::string out = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Length: " +
                              std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
            (void)!::send(client, out.data(), out.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Response> routes_;
    std::map<std::string, int> counts_;
    std::vector<int> stalled_;
};
