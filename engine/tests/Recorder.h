/*
 * Logs lifecycle calls as text such as "R.Awake" in one list shared by all instances, so a test
 * can compare the order of calls across objects. Where a callback can be set, the entry is written
 * before it runs, so whatever the callback triggers appears later in the log.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"

// A component that writes "<object>.<event>" for each lifecycle call into a shared log.
class Recorder : public engine::ComponentT<Recorder> {
  public:
    // Lives as long as the process: entries from an earlier test stay until the caller clears
    // them.
    static std::vector<std::string>& Events() {
        static std::vector<std::string> events;
        return events;
    }
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onAwake;
    std::function<void(Recorder&)> onEnable;

    void Awake() override {
        Log("Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override {
        Log("OnEnable");
        if (onEnable) onEnable(*this);
    }
    void Start() override { Log("Start"); }
    void Update() override {
        Log("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Log("LateUpdate"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }

  private:
    void Log(const char* what) { Events().push_back(gameObject()->Name() + "." + what); }
};
