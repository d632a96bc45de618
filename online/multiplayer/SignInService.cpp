#include "online/multiplayer/ISignInService.h"

#include "engine/MainThread.h"

namespace {
// Function-local statics are built on first use, so Install works even during another file's
// static initialisation.
std::shared_ptr<ISignInService>& Installed() {
    static std::shared_ptr<ISignInService> s;
    return s;
}
NotSignedInService& Fallback() {
    static NotSignedInService s;
    return s;
}
}  // namespace

void NotSignedInService::Answer(Done done) {
    // Counted even when there is no callback to answer.
    ++requests_;
    if (!done) return;
    // Asynchronous like a real service: callers never run inside their own request.
    engine::MainThreadQueue::Get().Post([done = std::move(done)] { done(std::nullopt); });
}

void NotSignedInService::SignInSilently(const std::string&, Done done) { Answer(std::move(done)); }
void NotSignedInService::SignIn(Done done) { Answer(std::move(done)); }

ISignInService& SignInServices::Get() {
    if (auto& s = Installed()) return *s;
    return Fallback();
}

bool SignInServices::Provided() { return Installed() != nullptr; }

void SignInServices::Install(std::shared_ptr<ISignInService> service) {
    Installed() = std::move(service);
}
