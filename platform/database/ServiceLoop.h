#pragma once

// Serves a service beside the database on a thread of its own, until Stop (or
// destruction). `serveOnce` answers the requests that wait or come within the
// wait it is given; after a failure (an unreachable server) the loop waits a
// little and tries again.
//
//   loop.Start([this](std::chrono::milliseconds wait) { return ServeOnce(wait); });
//   ... loop.Stop();

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/database/DatabaseBackend.h"
#include "engine/ThreadName.h"

namespace platform {

class ServiceLoop {
  public:
    ServiceLoop() = default;
    ServiceLoop(const ServiceLoop&) = delete;
    ServiceLoop& operator=(const ServiceLoop&) = delete;
    ~ServiceLoop() { Stop(); }

    void Start(std::function<DbStatus(std::chrono::milliseconds)> serveOnce) {
        if (thread_.joinable()) return;
        stop_ = false;
        thread_ = engine::StartNamedThread("db-service", [this, serveOnce = std::move(serveOnce)] {
            while (!stop_) {
                DbStatus st = serveOnce(std::chrono::milliseconds(200));
                if (!st.ok() && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace platform
