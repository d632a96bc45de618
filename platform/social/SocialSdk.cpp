/*
 * Keeps the client side of a social network behind one process-wide object: initialisation, login,
 * graph requests and app events. Public calls take mutex_ for short stretches to read or change
 * state. Blocking server calls go to the worker pool, and results come back through ToMain, which
 * ties them to the current run. Login hands over from worker to dialog to worker again before the
 * token is stored. Events logged before initialisation collect in waiting_, and later ones are
 * appended directly on the calling thread.
 */
#include "platform/social/SocialSdk.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>

#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/WorkerPool.h"
#include "platform/jsonlines/JsonLinesFile.h"

namespace platform::social {

namespace {

// Callbacks of an earlier run (before Reset) are dropped.
std::atomic<std::uint64_t> g_generation{1};

// Stamps the callback with the generation at posting time and compares again when it runs. Posted
// under generation 1 and drained after Reset made it 2, the callback is skipped.
void ToMain(std::function<void()> fn) {
    const std::uint64_t gen = g_generation.load();
    engine::MainThreadQueue::Get().Post([gen, fn = std::move(fn)] {
        if (gen == g_generation.load()) fn();
    });
}

// Wall clock time in milliseconds since the epoch, so the stamps of separate runs can be compared.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void ScriptedLoginDialog::Ask(const LoginDialogRequest& request, std::function<void(LoginDialogAnswer)> answer) {
    requests_.push_back(request);
    // A default answer has allowed == false, so an empty queue amounts to a cancel.
    LoginDialogAnswer a;
    if (!answers_.empty()) {
        a = answers_.front();
        answers_.erase(answers_.begin());
    }
    // A dialog answers later, never inside the request.
    engine::MainThreadQueue::Get().Post([answer = std::move(answer), a] { answer(a); });
}

SocialSdk& SocialSdk::Get() {
    static SocialSdk sdk;
    return sdk;
}

void SocialSdk::Reset() {
    SocialSdk& s = Get();
    // Raised before the state is cleared, so callbacks posted earlier no longer match and cannot
    // write into the fresh state.
    ++g_generation;
    std::lock_guard lock(s.mutex_);
    s.server_.reset();
    s.dialog_.reset();
    s.appName_ = "Game";
    s.eventsFile_.clear();
    s.initialized_ = s.initializing_ = s.loginOpen_ = false;
    s.token_.clear();
    s.granted_.clear();
    s.waiting_.clear();
    s.initCompletions_.clear();
    s.activations_ = s.logins_ = 0;
}

void SocialSdk::SetServer(std::shared_ptr<ISocialServer> server) {
    std::lock_guard lock(mutex_);
    server_ = std::move(server);
}

std::shared_ptr<ISocialServer> SocialSdk::Server() const {
    std::lock_guard lock(mutex_);
    return server_;
}

void SocialSdk::SetDialog(std::shared_ptr<ILoginDialog> dialog) {
    std::lock_guard lock(mutex_);
    dialog_ = std::move(dialog);
}

void SocialSdk::SetAppName(std::string name) {
    std::lock_guard lock(mutex_);
    appName_ = std::move(name);
}

void SocialSdk::SetEventsFile(std::filesystem::path file) {
    std::lock_guard lock(mutex_);
    eventsFile_ = std::move(file);
}

// Takes mutex_, which is not recursive, so a caller must not hold it. Append depends on this
// method and carries the same condition.
std::filesystem::path SocialSdk::EventsFile() const {
    std::lock_guard lock(mutex_);
    return eventsFile_.empty() ? engine::Application::PersistentDataPath() / EVENTS_FILE : eventsFile_;
}

void SocialSdk::Init(std::function<void()> completion) {
    {
        std::lock_guard lock(mutex_);
        // Queued before the state is looked at, so a call made during a running initialisation is
        // served when that one finishes.
        if (completion) initCompletions_.push_back(std::move(completion));
        if (initialized_) {
            // Already up: the completion still runs later, like a first one.
        } else if (initializing_) {
            return;
        }
        initializing_ = true;
    }
    // The network's configuration is fetched off the main thread; the answer comes back there.
    engine::WorkerPool::Shared().Submit([] {
        ToMain([] {
            SocialSdk& s = Get();
            std::vector<nlohmann::json> waiting;
            std::vector<std::function<void()>> done;
            {
                // The flag and both swaps change under one lock. An event logged from another
                // thread lands either in the list taken here or goes straight to the file, and
                // cannot be left behind in waiting_.
                std::lock_guard lock(s.mutex_);
                s.initialized_ = true;
                s.initializing_ = false;
                waiting.swap(s.waiting_);
                done.swap(s.initCompletions_);
            }
            // Runs after the lock is released, because Append locks mutex_ again. Waiting events
            // are written before the completions run, so they precede an event that a completion
            // logs, such as the activation.
            for (const auto& line : waiting) s.Append(line);
            for (auto& fn : done) fn();
        });
    });
}

bool SocialSdk::IsInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

void SocialSdk::ActivateApp() {
    {
        // The lock must end before LogAppEvent, which takes the same mutex. Activations count even
        // before initialisation, when the event itself still has to wait.
        std::lock_guard lock(mutex_);
        ++activations_;
    }
    LogAppEvent(ACTIVATE_APP_EVENT, std::nullopt, {});
}

// The job runs on a worker thread and has to post its own answer to the main thread, while
// noServer is already delivered there.
void SocialSdk::RunOnServer(std::function<void(ISocialServer&)> job, std::function<void()> noServer) {
    std::shared_ptr<ISocialServer> server = Server();
    if (!server) {
        ToMain(std::move(noServer));
        return;
    }
    // The captured shared_ptr keeps the server alive until the job ends, even if SetServer or
    // Reset replaces it meanwhile.
    engine::WorkerPool::Shared().Submit([server, job = std::move(job)] { job(*server); });
}

void SocialSdk::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                         std::function<void(const LoginResult&)> callback) {
    // Failures are posted too, so the caller's callback does not run inside the login call or
    // under its lock.
    auto fail = [callback](std::string why) {
        ToMain([callback, why] {
            LoginResult r;
            r.error = why;
            if (callback) callback(r);
        });
    };
    std::shared_ptr<ILoginDialog> dialog;
    std::shared_ptr<ISocialServer> server;
    std::string app;
    {
        std::lock_guard lock(mutex_);
        if (loginOpen_) return fail("a login is already open");
        dialog = dialog_;
        server = server_;
        app = appName_;
        // The login is marked open only when both parts exist. The error returns below therefore
        // have no flag to clear, and logins_ counts only attempts that really started.
        if (dialog && server) {
            loginOpen_ = true;
            ++logins_;
        }
    }
    if (!server) return fail("the social network cannot be reached");
    if (!dialog) return fail("no login dialog");
    // The accounts are read off the main thread, then the dialog opens on it.
    engine::WorkerPool::Shared().Submit([server, dialog, app, permissions, callback] {
        LoginDialogRequest req{app, permissions, {}};
        SocialResult listed = server->TestAccounts(&req.accounts);
        ToMain([server, dialog, req, listed, callback] {
            // Common end of a started login. It clears loginOpen_ and releases the lock before the
            // callback, so the callback may start another login or query the SDK.
            auto finish = [callback](LoginResult r) {
                {
                    std::lock_guard lock(Get().mutex_);
                    Get().loginOpen_ = false;
                }
                if (callback) callback(r);
            };
            if (!listed.ok) {
                LoginResult r;
                r.error = listed.error;
                return finish(r);
            }
            dialog->Ask(req, [server, req, finish](LoginDialogAnswer a) {
                if (!a.allowed) {
                    LoginResult r;
                    // A cancel sets no error text, which lets the caller tell it from a failure;
                    // ok() is false for both.
                    r.cancelled = true;
                    return finish(r);
                }
                // Taken on the main thread before the worker starts. ToMain inside the job stamps
                // its callback only after IssueToken returns, by which time a Reset may have
                // raised the generation, so this earlier number decides whether the token is
                // stored.
                const std::uint64_t gen = g_generation.load();
                engine::WorkerPool::Shared().Submit([server, req, a, finish, gen] {
                    std::string token;
                    SocialResult issued = server->IssueToken(a.accountId, req.permissions, &token);
                    ToMain([issued, token, req, finish, gen] {
                        LoginResult r;
                        if (!issued.ok) {
                            r.error = issued.error;
                        } else if (gen == g_generation.load()) {
                            // This lock ends with the branch. It has to, since finish locks the
                            // same mutex.
                            std::lock_guard lock(Get().mutex_);
                            Get().token_ = token;
                            Get().granted_ = req.permissions;
                            r.grantedPermissions = req.permissions;
                        }
                        finish(r);
                    });
                });
            });
        });
    });
}

// Judged by the token alone, so a token set with UseAccessToken counts as a login as well.
bool SocialSdk::IsLoggedIn() const {
    std::lock_guard lock(mutex_);
    return !token_.empty();
}

std::string SocialSdk::AccessToken() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void SocialSdk::UseAccessToken(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

void SocialSdk::LogOut() {
    std::lock_guard lock(mutex_);
    token_.clear();
    granted_.clear();
}

bool SocialSdk::LoginOpen() const {
    std::lock_guard lock(mutex_);
    return loginOpen_;
}

// Checks the method first, then the token, then the server. The first one that fails decides the
// error text.
void SocialSdk::GraphRequest(const std::string& query, const std::string& method,
                             std::function<void(const GraphResult&)> callback) {
    auto answer = [callback](GraphResult r) {
        ToMain([callback, r] {
            if (callback) callback(r);
        });
    };
    // Copied once for the request, so a LogOut while it is under way does not change the token it
    // was sent with.
    const std::string token = AccessToken();
    if (method != "GET") return answer({"", "only GET requests are supported"});
    if (token.empty()) return answer({"", "no user is logged in"});
    RunOnServer(
        [token, query, answer](ISocialServer& s) {
            GraphResult r;
            SocialResult res = s.Graph(token, query, &r.rawResult);
            // GraphResult::ok() looks only at the error text. A failure without text gets a
            // default one, otherwise it would read as a success.
            if (!res.ok) r = {"", res.error.empty() ? std::string("graph request failed") : res.error};
            answer(r);
        },
        [callback] {
            // RunOnServer already brought this to the main thread, so the callback is called
            // directly.
            if (callback) callback({"", "the social network cannot be reached"});
        });
}

void SocialSdk::LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                            const std::map<std::string, std::string>& parameters) {
    nlohmann::ordered_json j;
    // Stamped when logged, so an event that waits for the initialisation keeps its own time.
    j["timeMs"] = NowMs();
    j["event"] = name;
    if (valueToSum) j["valueToSum"] = *valueToSum;
    j["params"] = nlohmann::ordered_json::object();
    for (const auto& [k, v] : parameters) j["params"][k] = v;
    {
        std::lock_guard lock(mutex_);
        // Tested under the same lock as Init's swap; that closes the gap between seeing "not
        // initialised" and joining the waiting list.
        if (!initialized_) {
            waiting_.push_back(nlohmann::json::parse(j.dump()));
            return;
        }
    }
    Append(nlohmann::json::parse(j.dump()));
}

void SocialSdk::LogPurchase(float amount, const std::string& currency,
                            const std::map<std::string, std::string>& parameters) {
    std::map<std::string, std::string> p = parameters;
    // Set after the copy, so the currency argument replaces an "fb_currency" entry the caller
    // passed.
    p["fb_currency"] = currency;
    LogAppEvent(PURCHASE_EVENT, amount, p);
}

// Call without mutex_ held. Event and line break are handed over as one string, so the line is
// written in a single locked append. A failed write is reported and the event is not retried.
void SocialSdk::Append(const nlohmann::json& line) {
    if (!AppendLockedLine(EventsFile(), line.dump() + "\n"))
        std::cerr << "SocialSdk: app event not written to " << EventsFile() << "\n";
}

std::vector<nlohmann::json> SocialSdk::ReadEvents(const std::filesystem::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a torn line such as {"ev comes back as discarded instead of
        // throwing. Valid JSON that is no object or lacks "event" is skipped below as well, and a
        // file that cannot be opened gives an empty list.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.is_object() && j.contains("event")) out.push_back(std::move(j));
    }
    return out;
}

void SocialSdk::DumpState(nlohmann::json& out) const {
    std::lock_guard lock(mutex_);
    out["initialized"] = initialized_;
    // The token appears only as a yes or no, so the dump does not reveal it.
    out["loggedIn"] = !token_.empty();
    out["loginOpen"] = loginOpen_;
    out["activations"] = activations_;
    out["logins"] = logins_;
    out["granted"] = granted_;
}

}  // namespace platform::social
