// The account flows of the multiplayer facade: social sign-in and what it means for the
// profile's record, the start-up resolution, continuing under an old account, the record's
// updates, and the country code and friends from the social graph.
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "online/multiplayer/ISignInService.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

using platform::social::GraphResult;
using platform::social::SocialSdk;

namespace {

// Both places wrap the code in a "location" object of their own, so the single walk in CountryOf
// reads either one, for example {"hometown":{"location":{"country_code":"ES"}}}.
constexpr const char* kLocationQuery =
    "/me?fields=location{location{country_code}},hometown{location{country_code}}";

// The hook wins over ProfileServices when it is set. The result can be null, and the profile may
// hold no record, so callers check both before touching User. Callbacks ask again instead of
// keeping the pointer from before the request.
Profile* Live() {
    if (VelmorMultiplayer::LiveProfile) return VelmorMultiplayer::LiveProfile();
    return ProfileServices::Get().Profile_();
}

// Read at each call, so a changed setting counts from the next location request on.
bool UseFlagsOn() {
    return VelmorMultiplayer::UseFlags ? VelmorMultiplayer::UseFlags()
                                       : RemoteConfigManager::GamePlaySettings().USE_FLAGS;
}

// "<place>" → "location" → "country_code" when each step is an object and the code a non-empty text.
std::string CountryOf(const nlohmann::json& answer, const char* place) {
    // Each level is tested before it is entered. A missing key or an unexpected type ends the walk
    // with an empty text, where get<std::string>() on a number would throw.
    auto p = answer.find(place);
    if (p == answer.end() || !p->is_object()) return {};
    auto l = p->find("location");
    if (l == p->end() || !l->is_object()) return {};
    auto c = l->find("country_code");
    if (c == l->end() || !c->is_string()) return {};
    return c->get<std::string>();
}

}  // namespace

// Read afresh at each call, because a sign-in may have saved a new token since the last one.
// Without a profile the text is empty, which the users manager's token calls answer as a failure
// without asking the service.
std::string VelmorMultiplayer::AccessTokenFB() {
    Profile* p = Live();
    return p ? p->AccessTokenFB() : std::string();
}

// The users manager is made before the service is asked, because OnFacebookAuthCompleted only
// tests users_ and does not create it. The weak handle lets the answer arrive after this component
// is gone.
void VelmorMultiplayer::SignIn(std::function<void(std::optional<VelmorUser>)> completed,
                               std::function<void()> failed) {
    InitializeVelmorUsersManager();
    engine::Weak<VelmorMultiplayer> self(this);
    SignInServices::Get().SignIn([self, completed, failed](std::optional<SignedInAccount> account) {
        VelmorMultiplayer* m = self.Get();
        // A destroyed facade, no account and an account without an id all end in `failed`, so the
        // caller is not left waiting in these cases.
        if (!m || !account || account->userId.empty()) {
            if (failed) failed();
            return;
        }
        m->OnFacebookAuthCompleted(*account, completed, failed);
    });
}

// Three requests run in a chain: look up the account, write the profile's record, link the account
// to it. Each starts only after the one before succeeded, and a known account leaves the chain
// after the first, before the profile's record is touched.
void VelmorMultiplayer::OnFacebookAuthCompleted(const SignedInAccount& account,
                                                std::function<void(std::optional<VelmorUser>)> completed,
                                                std::function<void()> failed) {
    // Wraps the callback, which may be null, so it can be called from every branch and handed to
    // RegisterUser as it is.
    auto fail = [failed] {
        if (failed) failed();
    };
    if (!users_) return fail();
    engine::Weak<VelmorMultiplayer> self(this);
    // The token the sign-in saved proves the account to the account service, which alone
    // knows which record is linked to it.
    const std::string token = AccessTokenFB();
    // `ok` and `found` answer different questions: not ok means the look-up failed, ok without a
    // record means the account is new. Taking a failure for a new account would link the profile's
    // record to an account that may already have another one.
    users_->CheckUserByFacebookToken(token, [self, completed, fail, account, token](bool ok,
                                                                                  std::optional<VelmorUser> found) {
        VelmorMultiplayer* m = self.Get();
        if (!m || !ok) return fail();
        if (found) {
            // The player chooses on the restore panel; nothing changes before that.
            if (completed) completed(std::move(found));
            return;
        }
        Profile* p = Live();
        if (!p || !p->User) return fail();
        m->UpdateUserWhitFacebookData(account);
        // Copied now, because the profile may hold a different record by the time the write
        // answers, and the link must name the record that was written.
        const std::string uid = p->User->UserId();
        m->RegisterUser(
            *p->User,
            [self, completed, fail, token, uid] {
                VelmorMultiplayer* mm = self.Get();
                if (!mm || !mm->users_) return fail();
                // Written: the account service now links the account to this record.
                mm->users_->LinkFacebookAccount(token, uid, [self, completed, fail](bool linked) {
                    if (!linked) return fail();
                    // The country request is started but not awaited, so `completed` says nothing
                    // about the country code. It also runs when the facade is gone by then.
                    if (VelmorMultiplayer* m3 = self.Get()) m3->SetUserCountryCodeFromFB();
                    if (completed) completed(std::nullopt);
                });
            },
            fail);
    });
}

void VelmorMultiplayer::LoginUser(const VelmorUser& record) { AssignUser(record); }

// With no callbacks, the outcome shows only in the profile's record or in pendingRestore_.
void VelmorMultiplayer::LoginUser(const SignedInAccount& account) {
    LoginUserWithFacebookID(account.userId, nullptr, nullptr);
}

// An empty id fails at once. Otherwise the users manager answers, without a look-up when the
// profile's record already carries this id, and OnLoginCompleted sorts the result.
void VelmorMultiplayer::LoginUserWithFacebookID(const std::string& facebookID,
                                                std::function<void(std::optional<VelmorUser>)> completed,
                                                std::function<void()> failed) {
    InitializeVelmorUsersManager();
    if (facebookID.empty()) {
        if (failed) failed();
        return;
    }
    engine::Weak<VelmorMultiplayer> self(this);
    // A failed look-up never answers: the profile's record stays as it was.
    users_->LoginUserWithFacebookID(facebookID, AccessTokenFB(),
                                    [self, completed, failed](std::optional<VelmorUser> found) {
        if (VelmorMultiplayer* m = self.Get()) m->OnLoginCompleted(std::move(found), completed, failed);
    });
}

void VelmorMultiplayer::OnLoginCompleted(std::optional<VelmorUser> record,
                                         std::function<void(std::optional<VelmorUser>)> completed,
                                         std::function<void()> failed) {
    Profile* p = Live();
    if (record) {
        // Ownership is decided by the record's id, not by the social id. With "u1" in the profile,
        // a found "u1" only refreshes the connection time, while a found "u7" becomes the pending
        // restore. A profile without a record counts as not own too.
        const bool own = p && p->User && p->User->UserId() == record->UserId();
        if (own) {
            // Only "lastConnection" was refreshed (in the record and online).
            p->User->SetLastConnection(record->LastConnectionRaw());
        } else {
            // Another record of this account: the player decides at the next home visit
            // whether to take its data; nothing of it is taken or written meanwhile.
            Trace::Log("Multiplayer: the signed-in account has another record; offering the restore");
            // Copied, not moved, because `completed` still receives the record below.
            pendingRestore_ = record;
        }
        if (completed) completed(std::move(record));
        return;
    }
    // The look-up answered that no record exists, so the account's name, id and photo must come
    // from the sign-in service. Without an account there is nothing to link.
    std::optional<SignedInAccount> account = SignInServices::Get().CurrentAccount();
    if (!p || !p->User || !account) {
        if (failed) failed();
        return;
    }
    UpdateUserWhitFacebookData(*account);
    const std::string uid = p->User->UserId();
    engine::Weak<VelmorMultiplayer> self(this);
    // The same order as in the interactive sign-in: write first, link after, with the id copied
    // beforehand. This path does not ask for the country.
    RegisterUser(
        *p->User,
        [self, completed, failed, uid] {
            VelmorMultiplayer* m = self.Get();
            if (!m || !m->users_) {
                if (failed) failed();
                return;
            }
            m->users_->LinkFacebookAccount(m->AccessTokenFB(), uid, [completed, failed](bool linked) {
                if (!linked) {
                    if (failed) failed();
                } else if (completed) {
                    completed(std::nullopt);
                }
            });
        },
        failed);
}

// Identity comes from the old record, progress from the profile. If the old record is "u7" with
// 900 experience and the profile has 300, the result is "u7" with 300. Fields not set below keep
// the old record's values.
void VelmorMultiplayer::CreateNewUserFromOldUser(const VelmorUser& old, std::function<void()> completed,
                                                 std::function<void()> failed) {
    if (old.UserId().empty()) return;
    try {
        SetUserCountryCodeFromFB();
        Profile* p = Live();
        if (!p || !p->User) throw std::runtime_error("the profile has no record");
        // Built as a separate copy and assigned only when complete, so an exception while filling
        // it does not leave a half-merged record in the profile.
        VelmorUser next = old;
        next.SetExp(p->CurrentExp());
        next.SetLevel(p->CurrentRank());
        // Fresh lists: the old record's may be shared with other copies.
        next.unlockedBoosters = std::make_shared<VelmorUser::StringList>(p->User->UnlockedBoosters());
        next.unlockedAvatars = std::make_shared<VelmorUser::StringList>(p->User->UnlockedAvatars());
        next.unlockedChallengeTrophies =
            std::make_shared<VelmorUser::StringList>(p->User->UnlockedChallengeTrophies());
        next.SetBoosterID(p->User->BoosterID());
        // The assignment must come before UpdateUserProfileData, which takes its record from the
        // live profile and would otherwise work on the previous one. The write is not awaited:
        // `completed` means the profile holds the record, not that it is stored.
        AssignUser(next);
        pendingRestore_.reset();
        UpdateUserProfileData();
        if (completed) completed();
    } catch (const std::exception& e) {
        Trace::LogWarning(std::string("Algo ha fallado en la creación de un nuevo usuario desde uno anterior: ") +
                          e.what());
        if (failed) failed();
    }
}

// Splits the users manager's single answer into two callbacks and drops the record it returns.
// Callers need not have created the users manager.
void VelmorMultiplayer::RegisterUser(const VelmorUser& user, std::function<void()> completed,
                                     std::function<void()> failed) {
    InitializeVelmorUsersManager();
    users_->RegisterUser(user, [completed, failed](bool written, std::optional<VelmorUser>) {
        if (written) {
            if (completed) completed();
        } else if (failed) {
            failed();
        }
    });
}

// Changes the record in memory only; both callers follow with RegisterUser to store it. Unlike the
// name, the link id and photo address are overwritten even when the account's are empty.
void VelmorMultiplayer::UpdateUserWhitFacebookData(const SignedInAccount& account) {
    Profile* p = Live();
    if (!p || !p->User) return;
    // An account without a display name keeps the guest name.
    if (!account.displayName.empty()) p->User->SetUsername(account.displayName);
    p->User->SetFacebookID(account.userId);
    p->User->SetPhotoURL(account.photoUrl);
}

// Only the profile's record is dropped here. Until another one is assigned, flows that need it
// return early or report failure.
void VelmorMultiplayer::SignOut() {
    if (Profile* p = Live()) p->User.reset();
}

// The link test is made only here: the users manager's method of the same name also writes guests.
// The outcome of the write is not reported.
void VelmorMultiplayer::UpdateUserProfileData() {
    Profile* p = Live();
    if (!p || !p->User || p->User->FacebookID().empty()) return;
    InitializeVelmorUsersManager();
    users_->UpdateUserProfileData(*p->User);
}

// Without a record the id is empty, which the users manager answers with ok false.
void VelmorMultiplayer::GetCurrenciesFromDB(CurrenciesDone done) {
    Profile* p = Live();
    GetCurrenciesFromDB(p && p->User ? p->User->UserId() : std::string(), std::move(done));
}

void VelmorMultiplayer::GetCurrenciesFromDB(const std::string& userID, CurrenciesDone done) {
    InitializeVelmorUsersManager();
    users_->GetCurrenciesFromDB(userID, std::move(done));
}

void VelmorMultiplayer::SetUserCountryCodeFromFB() {
    if (!UseFlagsOn()) return;
    engine::Weak<VelmorMultiplayer> self(this);
    SocialSdk::Get().GraphRequest(kLocationQuery, "GET", [self](const GraphResult& r) {
        if (VelmorMultiplayer* m = self.Get()) m->OnGetLocation(r);
    });
}

// A failed request, unreadable text and an error inside a readable answer are logged apart, and
// each leaves the record unchanged. An answer without any code ends quietly.
void VelmorMultiplayer::OnGetLocation(const GraphResult& result) {
    if (!result.ok()) {
        Trace::LogWarning("Social graph: the location was not read: " + result.error);
        return;
    }
    // The last argument turns parse exceptions off; bad text gives a discarded value, tested next.
    const nlohmann::json answer = nlohmann::json::parse(result.rawResult, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        Trace::LogWarning("Social graph: the location answer is no JSON object");
        return;
    }
    if (auto e = answer.find("error"); e != answer.end()) {
        Trace::LogWarning("Social graph: the location was not read: " + e->dump());
        return;
    }
    // The home town wins: "AR" there and "ES" as location gives "AR". The location counts only
    // when the home town yields no code.
    std::string code = CountryOf(answer, "hometown");
    if (code.empty()) code = CountryOf(answer, "location");
    if (code.empty()) return;
    Profile* p = Live();
    if (!p || !p->User) return;
    // The record the profile holds now gets the code, whoever asked.
    p->User->SetCountryCode(code);
    // Goes straight to the users manager, so the facade's test for a linked account does not apply
    // and a guest's record is written too.
    InitializeVelmorUsersManager();
    users_->UpdateUserProfileData(*p->User);
}

void VelmorMultiplayer::GetFBFriendList() {
    engine::Weak<VelmorMultiplayer> self(this);
    SocialSdk::Get().GraphRequest("/me/friends", "GET", [self](const GraphResult& r) {
        if (VelmorMultiplayer* m = self.Get()) m->OnGetFriendList(r);
    });
}

// Unreadable text or an answer without a "data" array still logs, with a count of 0. Entries
// without a "name" are left out: three entries, one of them nameless, give 2.
void VelmorMultiplayer::OnGetFriendList(const GraphResult& result) {
    if (!result.ok()) {
        Trace::LogWarning("Social graph: the friends list was not read: " + result.error);
        return;
    }
    const nlohmann::json answer = nlohmann::json::parse(result.rawResult, nullptr, false);
    std::size_t friends = 0;
    if (answer.is_object())
        if (auto d = answer.find("data"); d != answer.end() && d->is_array())
            for (const auto& f : *d)
                if (f.is_object() && f.contains("name")) ++friends;
    // Friends' names are other people's data: only the count is logged.
    Trace::Log("Social graph: " + std::to_string(friends) + " friends");
}
