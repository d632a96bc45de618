#pragma once
// The roulette tests' view of the log: every Trace text of the test, echoed to the engine log.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "framework/Trace.h"

class RouletteLog {
  public:
    RouletteLog() {
        previous_ = engine::SetLogSink([this](engine::LogLevel, std::string_view l) { lines.emplace_back(l); });
        Trace::SetEcho(true);
    }
    ~RouletteLog() { engine::SetLogSink(previous_); }
    int Count(const std::string& text) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    std::vector<std::string> lines;

  private:
    engine::LogSink previous_;
};
