#pragma once

// A component's event on the levels map: a copy (a cloned component) starts without handlers.
#include "framework/Signal.h"

template <typename... Args>
struct MapSignal : Signal<Args...> {
    MapSignal() = default;
    MapSignal(const MapSignal&) : Signal<Args...>() {}
    MapSignal& operator=(const MapSignal&) { return *this; }
};
