#pragma once

// A headless engine whose traces are collected in `logs` (echo on, no gate), for tests
// that check what a module wrote to the device log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "framework/Trace.h"

class TracedEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Trace::SetGate(nullptr);
        Trace::SetEcho(true);
        Trace::SetDeviceLogSink([this](std::string_view line) { logs.emplace_back(line); });
        eng = std::make_unique<engine::Engine>();
    }
    void TearDown() override {
        eng.reset();
        Trace::SetDeviceLogSink(nullptr);
        Trace::SetEcho(false);
    }
    // Whether a trace line so far contains `text`.
    bool Logged(const std::string& text) const {
        for (const auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::unique_ptr<engine::Engine> eng;
    std::vector<std::string> logs;
};
