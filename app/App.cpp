#include "app/App.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Modules.h"
#include "app/SplashScene.h"
#include "engine/Application.h"
#include "engine/CommandLine.h"
#include "engine/DumpState.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/sdl/SdlBackend.h"

namespace {

int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "game: %s\n", message.c_str());
    return code;
}

}  // namespace

int RunGame(int argc, const char* const* argv) {
    engine::LaunchOptions options;
    std::string error;
    if (!engine::ParseCommandLine(argc, argv, options, error))
        return Fail(error + "\n" + engine::CommandLineUsage(), 2);
    if (options.help) {
        std::fputs(engine::CommandLineUsage().c_str(), stdout);
        return 0;
    }

    engine::Screen::Configure(options.width.value_or(1080), options.height.value_or(1920),
                              options.dpi.value_or(0), options.safeArea);
    if (!options.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.dataDir, ec);
        if (ec || !std::filesystem::is_directory(options.dataDir))
            return Fail("cannot use data folder '" + options.dataDir + "': " + ec.message(), 1);
        engine::Application::SetPersistentDataPath(std::filesystem::absolute(options.dataDir));
    }
    std::vector<engine::ScriptedEvent> script;
    if (!options.inputFile.empty() &&
        !engine::ScriptedInput::LoadFile(options.inputFile, script, error))
        return Fail("bad input script: " + error, 2);

    std::unique_ptr<engine::Backend> backend;
    if (!options.headless) {
        backend = engine::sdl::WindowBackend::Create("Match Duel", error);
        if (!backend) return Fail(error, 1);
    } else {
        // A headless run never starts a browser.
        engine::Application::SetUrlOpener([](const std::string& url) {
            engine::LogInfo("Application: (headless) would open " + url);
            return true;
        });
    }

    int code = 0;
    {
        engine::Engine engine(std::move(backend));
        engine::ScriptedInput::Set(std::move(script));
        RegisterGameModules();
        RegisterSplashScene();
        engine::SceneManager::LoadScene("Splash");
        engine.Run(options.frames);

        if (!options.dumpStateFile.empty() && !engine::WriteDumpState(options.dumpStateFile))
            code = 1;
        if (!options.screenshotFile.empty() &&
            !engine::sdl::SaveScreenshot(engine, options.screenshotFile, error)) {
            Fail("screenshot failed: " + error, 1);
            code = 1;
        }
    }
    if (options.headless) engine::Application::SetUrlOpener(nullptr);
    return code;
}
