#pragma once

// Names for the threads the game starts, so /proc/<pid>/task/*/comm, top -H and a debugger
// tell them apart.
//   std::thread t = engine::StartNamedThread("db-client", [this] { WorkerLoop(); });
//   engine::NameThisThread("bot");   // from inside a thread started elsewhere
// Header only: the rooms that start threads do not all link the engine's library.

#include <pthread.h>

#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace engine {

// Names the calling thread. Linux keeps 15 bytes; a longer name is cut there.
inline void NameThisThread(std::string_view name) {
    char buffer[16] = {};
    name.substr(0, 15).copy(buffer, 15);
    pthread_setname_np(pthread_self(), buffer);
}

// The calling thread's name as the kernel reports it ("" if it cannot be read).
inline std::string ThisThreadName() {
    char buffer[16] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
    return buffer;
}

// Starts fn on a new thread that carries the name from its first instruction, and already
// carries it when this returns (named from both sides: the new thread may not have run yet).
template <class F>
std::thread StartNamedThread(std::string name, F fn) {
    char buffer[16] = {};
    std::string_view(name).substr(0, 15).copy(buffer, 15);
    std::thread thread([name = std::move(name), fn = std::move(fn)]() mutable {
        NameThisThread(name);
        fn();
    });
    pthread_setname_np(thread.native_handle(), buffer);
    return thread;
}

}  // namespace engine
