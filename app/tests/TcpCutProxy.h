/*
 * One background thread carries the traffic: it polls the listener and both sockets of each link,
 * copies bytes from whichever side is readable to the other, and then accepts at most one new
 * client per pass. The constructor binds and listens before starting that thread, so the port is
 * known once construction returns. Callers steer the thread only through two atomic flags, which
 * it reads between polls, so the socket list needs no lock.
 */
#pragma once

// A loopback TCP relay to a local port that a test can cut: while cut, open links
// are closed and new ones are closed as soon as they arrive.
//
//   TcpCutProxy proxy(redisPort);       // listens on a free loopback port
//   proxy.Cut(true); ... proxy.Cut(false);

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class TcpCutProxy {
  public:
    explicit TcpCutProxy(int targetPort) : target_(targetPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
        addr.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 64) != 0) {
            ::close(listener_);
            listener_ = -1;
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, since the loop uses the listener; after a failed bind or listen no thread
        // exists, hence the joinable check in the destructor.
        thread_ = std::thread([this] { Loop(); });
    }
    ~TcpCutProxy() {
        stop_ = true;
        // The join must come before the closes: until the loop ends, it still uses these
        // descriptors.
        if (thread_.joinable()) thread_.join();
        for (auto& [a, b] : links_) ::close(a), ::close(b);
        if (listener_ >= 0) ::close(listener_);
    }
    // The thread captures this and the object owns its descriptors, so a copy would close them
    // twice.
    TcpCutProxy(const TcpCutProxy&) = delete;
    TcpCutProxy& operator=(const TcpCutProxy&) = delete;

    bool Listening() const { return listener_ >= 0; }
    int Port() const { return port_; }
    // Only sets a flag; an idle loop notices it within about 50 ms, so links may still be open
    // when this returns.
    void Cut(bool cut) { cut_ = cut; }

  private:
    int Connect() const {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(target_));
        if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }
    void Loop() {
        char buf[16384];
        while (!stop_) {
            if (cut_) {
                for (auto& [a, b] : links_) ::close(a), ::close(b);
                links_.clear();
            }
            // Slot 0 is the listener and link i takes slots 1 + 2i (client) and 2 + 2i (server),
            // so link 1 is at 3 and 4.
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (auto& [a, b] : links_) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            const size_t polled = links_.size();  // a link accepted below waits for the next poll
            std::vector<std::pair<int, int>> kept;
            for (size_t i = 0; i < polled; ++i) {
                auto [a, b] = links_[i];
                bool open = true;
                for (int side = 0; side < 2 && open; ++side) {
                    const pollfd& p = fds[1 + 2 * i + side];
                    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const int from = side == 0 ? a : b, to = side == 0 ? b : a;
                    const ssize_t n = ::read(from, buf, sizeof buf);
                    // End of stream, a read error or a short send ends the whole link;
                    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of
                    // SIGPIPE.
                    if (n <= 0 || ::send(to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) open = false;
                }
                if (open)
                    kept.emplace_back(a, b);
                else
                    ::close(a), ::close(b);
            }
            links_ = std::move(kept);
            if (fds[0].revents & POLLIN) {
                int client = ::accept(listener_, nullptr, nullptr);
                if (client >= 0) {
                    int server = cut_ ? -1 : Connect();
                    if (server < 0)
                        ::close(client);
                    else
                        links_.emplace_back(client, server);
                }
            }
        }
    }

    int target_ = 0;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> cut_{false};
    std::atomic<bool> stop_{false};
    std::vector<std::pair<int, int>> links_;  // client, server; the loop's own
    std::thread thread_;
};
