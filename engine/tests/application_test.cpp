/*
 * Checks which URLs are handed to the installed opener and that a reachability override decides
 * the reported value. Opener, log sink and override are static and outlive a test, so each is set
 * again at the end.
 */
#include "engine/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"

namespace {

TEST(Application, OpenUrlPassesOnlyWebAndMailUrlsAsOneArgument) {
    std::vector<std::string> opened;
    engine::Application::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // Silences the log while the cases run; the previous sink is put back below.
    auto previous = engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://example.org/terms?a=1&b=$(rm -rf ~)", true},
        {"http://example.org/", true},
        {"mailto:help@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"https://example.org/\nsecond", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::Application::OpenURL(c.url), c.ok) << c.url;
    engine::SetLogSink(previous);
    engine::Application::SetUrlOpener(nullptr);
    // The accepted URLs arrive in order and character for character, shell syntax included, and a
    // refused one never reaches the opener.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/terms?a=1&b=$(rm -rf ~)",
                                                "http://example.org/", "mailto:help@example.org"}));
}

TEST(Application, ReachabilityOverrideWins) {
    engine::Application::SetReachabilityOverride(
        static_cast<int>(engine::NetworkReachability::NotReachable));
    EXPECT_EQ(engine::Application::InternetReachability(),
              engine::NetworkReachability::NotReachable);
    // Without this, later tests in the process would still see NotReachable.
    engine::Application::SetReachabilityOverride(-1);
}

}  // namespace
