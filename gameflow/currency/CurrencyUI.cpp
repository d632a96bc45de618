/*
 * Shows currency balances on screen and counts them from the last shown value to the current one.
 * Enabled counters join a registry by orientation and key, and RegistryCounters lets the currency
 * manager's presentation reach them there. Redraws and counts both go through UpdateCurrency,
 * which draws with the virtual ChangeText and stores the value in a cache shared by counters of
 * the same key. A count is a coroutine; when it is cut short, StopCount or OnDisable still reports
 * to a group that waits for several counters.
 */
#include "gameflow/currency/CurrencyUI.h"

#include <cmath>

#include "engine/Time.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "ui/coins/CoinsPresentation.h"

namespace {

using Registry = std::map<std::string, std::vector<CurrencyUI*>>;

// Null members mean nothing was registered or cached yet. The registry holds plain pointers and
// owns no counter, so a counter must leave it when disabled.
struct State {
    std::unique_ptr<Registry> portrait, landscape;
    std::unique_ptr<std::map<std::string, int>> currentValue;
};
State& S() {
    static State s;
    return s;
}

// Any orientation other than Landscape falls to the portrait registry; _Register turns such values
// away first, so they never add an entry there.
std::unique_ptr<Registry>& RegistryOf(Orientation o) {
    return o == Orientation::Landscape ? S().landscape : S().portrait;
}

// The registry as the counter half of the currency manager's presentation.
class RegistryCounters : public CurrencyCounters {
  public:
    // The passed balance is ignored because the counter reads the manager itself. False means no
    // portrait counter of the key is enabled, even if a landscape one is.
    bool InstantUpdate(const std::string& key, int) override {
        CurrencyUI* c = CurrencyUI::GetPortraitInstance(key);
        if (!c) return false;
        c->InstantUpdate();
        return true;
    }
    std::optional<CurrencyVector3> CounterAnimationTarget(const std::string& key) override {
        CurrencyUI* c = CurrencyUI::GetPortraitInstance(key);
        engine::RectTransform* rt = c ? c->AnimationTarget() : nullptr;
        if (!rt) return std::nullopt;
        const engine::Vector3 p = rt->position();
        return CurrencyVector3{p.x, p.y, p.z};
    }
    bool AnimateCounters(const std::string& key, int, float seconds,
                         std::function<void()> onFirstFinished) override {
        const auto* list = CurrencyUI::GetPortraitList(key);
        if (!list || list->empty()) return false;
        // The counters share one callback, and the first to finish takes it out. The explicit null
        // is needed because a moved-from std::function has no specified content; later finishers
        // then find it empty.
        auto once = std::make_shared<std::function<void()>>(std::move(onFirstFinished));
        // Starting a count can run another count's completion, which may enable or disable
        // counters and so change the registered list during the loop.
        const std::vector<CurrencyUI*> copy = *list;
        for (CurrencyUI* c : copy)
            c->UpdateAndAnimate(seconds, [once] {
                if (auto f = std::move(*once)) {
                    *once = nullptr;
                    f();
                }
            });
        return true;
    }
};

void InstallCounters() {
    CoinsPresentation* p = CoinsPresentation::Installed();
    if (!p) p = CoinsPresentation::Install().get();
    // Runs on each enable, so it fills only an empty slot and leaves counters that someone else
    // has set.
    if (p && !p->counters()) p->SetCounters(std::make_shared<RegistryCounters>());
}

}  // namespace

// ------------------------------------------------------------------ registry

void CurrencyUI::ResetStaticState() {
    // Counters that are still enabled are forgotten too and join again only at their next enable.
    S() = State{};
}

void CurrencyUI::_Register(CurrencyUI* thisInstance, Orientation orientation, const std::string& type) {
    if (orientation != Orientation::Portrait && orientation != Orientation::Landscape) return;
    auto& reg = RegistryOf(orientation);
    if (!reg) reg = std::make_unique<Registry>();
    auto& list = (*reg)[type];
    for (CurrencyUI* c : list)
        if (c == thisInstance) return;
    // New counters go to the end, which is why GetInstance takes the last as the newest.
    // Registering twice keeps the first position.
    list.push_back(thisInstance);
}

void CurrencyUI::_UnRegister(CurrencyUI* thisInstance, Orientation orientation, const std::string& type) {
    auto& reg = RegistryOf(orientation);
    if (!reg) return;
    auto it = reg->find(type);
    if (it == reg->end()) return;
    auto& list = it->second;
    for (auto c = list.begin(); c != list.end(); ++c)
        if (*c == thisInstance) {
            list.erase(c);
            break;
        }
    // Dropping an empty list makes lookups of the key answer null, and ends the life of any list
    // pointer handed out earlier.
    if (list.empty()) reg->erase(it);
}

const std::vector<CurrencyUI*>* CurrencyUI::GetPortraitList(const std::string& type) {
    return GetInstanceList(Orientation::Portrait, type);
}

const std::vector<CurrencyUI*>* CurrencyUI::GetLandscapeList(const std::string& type) {
    return GetInstanceList(Orientation::Landscape, type);
}

const std::vector<CurrencyUI*>* CurrencyUI::GetInstanceList(Orientation o, const std::string& type) {
    auto& reg = RegistryOf(o);
    if (!reg) return nullptr;
    auto it = reg->find(type);
    return it == reg->end() ? nullptr : &it->second;
}

CurrencyUI* CurrencyUI::GetInstance(Orientation o, const std::string& type) {
    const auto* list = GetInstanceList(o, type);
    return list && !list->empty() ? list->back() : nullptr;
}

CurrencyUI* CurrencyUI::GetPortraitInstance(const std::string& type) {
    return GetInstance(Orientation::Portrait, type);
}

CurrencyUI* CurrencyUI::GetLandscapeInstance(const std::string& type) {
    return GetInstance(Orientation::Landscape, type);
}

void CurrencyUI::DoForeach(const std::string& type, const std::function<void(CurrencyUI&)>& action) {
    const auto* list = GetPortraitList(type);
    if (!list) return;
    // A copy, since the action may enable or disable counters and thereby edit the list.
    const std::vector<CurrencyUI*> copy = *list;
    for (CurrencyUI* c : copy) action(*c);
}

void CurrencyUI::UpdateAllCurrencies() {
    auto& values = S().currentValue;
    if (!values) return;
    CurrencyManager* m = CurrencyManager::i();
    if (!m) return;
    // Refreshes only keys already cached and redraws no label. A count started afterwards begins
    // at the balance and so has nothing to count.
    for (auto& [key, value] : *values) value = m->GetCurrency(key);
}

void CurrencyUI::UpdateAndAnimate_AllInstances(float AnimateTime, std::function<void()> callback) {
    // Counters are collected before any is started, because a completion run by a start may change
    // the registry.
    std::vector<CurrencyUI*> started;
    for (Orientation o : {Orientation::Portrait, Orientation::Landscape}) {
        auto& reg = RegistryOf(o);
        if (!reg) continue;
        for (auto& [key, list] : *reg)
            for (CurrencyUI* c : list)
                if (c->gameObject()->ActiveInHierarchy()) started.push_back(c);
    }
    if (started.empty()) {
        if (callback) callback();
        return;
    }
    struct Shared {
        std::size_t finished = 0, total = 0;
        std::function<void()> callback;
    };
    auto shared = std::make_shared<Shared>();
    // Fixed before the first start, so a count that ends at once cannot complete the group early.
    // With three counters the callback runs on the third report.
    shared->total = started.size();
    shared->callback = std::move(callback);
    auto finishOne = [shared] {
        if (++shared->finished == shared->total)
            if (auto cb = std::move(shared->callback)) {
                shared->callback = nullptr;
                cb();
            }
    };
    for (CurrencyUI* c : started) {
        // Either the count's end or its replacement reports, once.
        auto reported = std::make_shared<bool>(false);
        auto once = [reported, finishOne] {
            if (*reported) return;
            *reported = true;
            finishOne();
        };
        c->UpdateAndAnimate(AnimateTime, once);
        // Set after the start because UpdateAndAnimate clears the field. If the count has already
        // ended by then, the reported flag turns a later notice into nothing.
        c->sharedNotice_ = once;
    }
}

// ------------------------------------------------------------------ one counter

int CurrencyUI::Current_Currency() const {
    auto& values = S().currentValue;
    if (!values) values = std::make_unique<std::map<std::string, int>>();
    auto it = values->find(Type);
    if (it != values->end()) return it->second;
    CurrencyManager* m = CurrencyManager::i();
    // Without a manager 12345 is cached and shown, and it stays for the key until something writes
    // a new value.
    const int v = m ? m->GetCurrency(Type) : 12345;
    (*values)[Type] = v;
    return v;
}

void CurrencyUI::Current_Currency(int value) const {
    auto& values = S().currentValue;
    if (!values) values = std::make_unique<std::map<std::string, int>>();
    (*values)[Type] = value;
}

void CurrencyUI::ChangeText(int value) {
    if (engine::Label* l = CurrencyCoin.Get()) l->SetText(std::to_string(value));
}

void CurrencyUI::UpdateCurrency(int value) {
    ChangeText(value);
    // The cache belongs to the key, so this also moves the starting point of other counters with
    // the same Type.
    Current_Currency(value);
}

void CurrencyUI::InstantUpdate() {
    CurrencyManager* m = CurrencyManager::i();
    UpdateCurrency(m ? m->GetCurrency(Type) : Current_Currency());
}

engine::RectTransform* CurrencyUI::AnimationTarget() const {
    if (engine::RectTransform* t = _AnimationTarget.Get()) return t;
    return engine::RectTransform::Of(gameObject());
}

void CurrencyUI::StopCount() {
    if (!counting_) return;
    ForceStop = true;
    StopCoroutine(UpdateAndAnimateCor);
    // The state is settled and the notice taken out before it runs, so a notice that comes back to
    // this counter does not find the old count or report twice.
    counting_ = false;
    ForceStop = false;
    if (auto notice = std::move(sharedNotice_)) {
        sharedNotice_ = nullptr;
        notice();
    }
}

void CurrencyUI::UpdateAndAnimate(float AnimateTime, std::function<void()> callback) {
    StopCount();
    sharedNotice_ = nullptr;
    counting_ = true;
    // Gives each count its own number; a routine that resumes after a newer start sees the
    // mismatch and leaves without touching the newer count.
    const std::uint64_t id = ++countId_;
    UpdateAndAnimateCor = StartCoroutine(_Animate(AnimateTime, std::move(callback), id));
}

engine::Routine CurrencyUI::_Animate(float AnimateTime, std::function<void()> callback, std::uint64_t count) {
    ForceStop = false;
    CurrencyManager* m = CurrencyManager::i();
    const int target = m ? m->GetCurrency(Type) : Current_Currency();
    const int start = Current_Currency();
    // Wider than int because the distance may not fit: from -2,000,000,000 to 2,000,000,000 it is
    // 4,000,000,000.
    const long long difference = static_cast<long long>(target) - start;
    double elapsed = 0;
    // A zero or negative time skips the loop, which also avoids dividing by zero; an unchanged
    // balance skips it too. The target is then drawn at once.
    while (elapsed < AnimateTime && difference != 0) {
        elapsed += engine::Time::DeltaTime();
        // From 100 to 200 in 0.5 s with frames of 0.125 s, the steps are 25, 50 and 75, showing
        // 125, 150 and 175; the fourth reaches 200 and leaves the loop.
        const double step = std::nearbyint(elapsed / AnimateTime * static_cast<double>(difference));
        const int shown = static_cast<int>(start + static_cast<long long>(step));
        // The target is drawn below, without waiting one more frame. Rounding can end small
        // changes early: from 5 to 6 the step becomes 1 just past half the time.
        if (shown == target) break;
        UpdateCurrency(shown);
        co_await engine::NextFrame();
    }
    if (count != countId_) co_return;
    if (!ForceStop) UpdateCurrency(target);
    counting_ = false;
    ForceStop = false;
    // A normal end reports through the callback, so the notice is dropped. All fields are reset
    // first, which lets the callback start a new count on this counter.
    sharedNotice_ = nullptr;
    if (callback) callback();
}

void CurrencyUI::OnEnable() {
    InstallCounters();
    if (isSingleton) _Register(this, thisInstanceOrientation, Type);
    // Shows the cached value, not the balance, once the key has one; a count started next can then
    // run from the number last seen.
    UpdateCurrency(Current_Currency());
}

void CurrencyUI::OnDisable() {
    // Deactivating stops the count's routine; a shared completion must not wait for it.
    if (counting_) {
        // Only the shared notice is reported here; a plain callback given to UpdateAndAnimate is
        // not run when the counter is disabled.
        counting_ = false;
        if (auto notice = std::move(sharedNotice_)) {
            sharedNotice_ = nullptr;
            notice();
        }
    }
    // Looks under the present Type and orientation, so neither may change while the counter is
    // enabled, or its old entry would stay behind.
    if (isSingleton) _UnRegister(this, thisInstanceOrientation, Type);
}

void CurrencyUI::DumpState(nlohmann::json& out) const {
    out["Type"] = Type;
    out["shown"] = CurrencyCoin ? CurrencyCoin->text() : "";
    out["counting"] = counting_;
}

// ------------------------------------------------------------------ variants

int CurrencyUI_ManagedOverflow::Digits(int value) {
    int digits = 0;
    for (long long v = value; v > 0; v /= 10) ++digits;
    return digits;
}

int CurrencyUI_ManagedOverflow::digitnumber(int digits) {
    int n = 0;
    // Stops at nine digits: 999,999,999 fits a 32-bit int, ten nines would not.
    for (int d = 0; d < digits && d < 9; ++d) n = n * 10 + 9;
    return n;
}

void CurrencyUI_ManagedOverflow::ChangeText(int value) {
    const int digits = Digits(value);
    // Layout changes only with the digit count, and the initial -1 forces it on the first call.
    // With MaxDigits 5, going from 99999 to 100000 turns the fitter off, so that it cannot
    // override the fixed width set next; dropping back to five digits turns it on again.
    if (oldDigits == -1 || digits != oldDigits) {
        if (digits > MaxDigits) {
            if (engine::ContentSizeFitter* f = myContentFitter.Get()) f->SetEnabled(false);
            if (engine::RectTransform* rt = ChildRT.Get()) rt->sizeDelta.x = MaxChildWidth;
        } else if (engine::ContentSizeFitter* f = myContentFitter.Get()) {
            f->SetEnabled(true);
        }
        oldDigits = digits;
    }
    CurrencyUI::ChangeText(value);
}

void CurrencyUI_ManagedOverflow::ApplySale(bool onSale) {
    if (engine::Image* n = normalIcon.Get()) n->gameObject()->SetActive(!onSale);
    if (engine::Image* s = salesIcon.Get()) s->gameObject()->SetActive(onSale);
    if (engine::Image* a = alertDailyGift.Get()) a->gameObject()->SetActive(onSale);
}

// Drives the same badge as ApplySale, so whichever ran last decides whether it shows.
void CurrencyUI_ManagedOverflow::OnUpdateDailyGift(bool active) {
    if (engine::Image* a = alertDailyGift.Get()) a->gameObject()->SetActive(active);
}

void CurrencyUI_ManagedOverflow::OnEnable() {
    CurrencyUI::OnEnable();
    // The sale state is read only at enable and only when all three icons are set; a sale that
    // starts or ends later needs its own ApplySale call.
    if (normalIcon && salesIcon && alertDailyGift && !GameFlow_Template::isInstaceNull())
        if (Profile* p = GameFlow_Template::i()->Profile.get()) ApplySale(p->Sale().isOnSale());
}

void CurrencyUI_ManagedOverflow::OnDisable() {
    CurrencyUI::OnDisable();
}

void CurrencyUI_TMP::ChangeText(int value) {
    // Draws here in place of CurrencyCoin; counts and redraws arrive through the virtual call in
    // UpdateCurrency.
    if (engine::Label* l = currencyCoinTMP.Get()) l->SetText(std::to_string(value));
}
