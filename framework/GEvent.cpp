/*
 * Issues unique listener ids starting at 1, so 0 marks no registration.
 */
#include "framework/GEvent.h"

#include <atomic>

namespace gevent_detail {

std::uint64_t NextListenerId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace gevent_detail
