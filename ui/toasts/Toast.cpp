/*
 * Shows short messages with toasts cloned from templates and kept in pools by alias.
 * Toast::Initialize takes settings or loads them in a coroutine, and Initialize_Pools then fills
 * the pools. ShowToast gets a toast from GetFreePrefab and calls Show on a hidden one or Renew on
 * a visible one. The toast breaks its text into lines, counts unscaled time and starts its hide
 * animation, whose event leads to CloseToast. A toast is free when its panel is inactive, so
 * hiding it is all it takes to return it. Settings and pools are static; requests made before the
 * settings arrive are logged and dropped.
 */
#include "ui/toasts/Toast.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Time.h"
#include "engine/gfx/Text.h"
#include "framework/Trace.h"
#include "ui/popups/SettingsNames.h"

namespace {
// The hide clip ends with "AnimationFinished".
const bool registered = [] {
    // Runs during static initialization; the bool exists only to give this call an initializer to
    // run in.
    engine::AnimationEvents::Register<ToastObject>(
        "AnimationFinished", [](ToastObject& t, const engine::AnimationEvent&) { t.AnimationFinished(); });
    return true;
}();
}  // namespace

// ---- settings --------------------------------------------------------------------------

ToastPrefab::ToastPrefab(bool isDefault)
    : Alias("Default"),
      PrefabName("ToastDefaultPrefab"),
      Prefab(engine::Resources::LoadTemplate("ToastDefaultPrefab")),
      ToastToInitialize(2),
      Unique(isDefault),
      IsDefault(isDefault) {}

// The first match wins. The pointer leads into Prefabs, so adding or removing entries can
// invalidate it.
ToastPrefab* ToastSettings::GetPrefab(const std::string& alias) {
    if (!Prefabs) return nullptr;
    for (ToastPrefab& p : *Prefabs)
        if (p.Alias == alias) return &p;
    return nullptr;
}

std::vector<std::string> ToastSettings::GetAllPrefabAlias() const {
    std::vector<std::string> out;
    if (Prefabs)
        for (const auto& p : *Prefabs) out.push_back(p.Alias);
    return out;
}

bool ToastSettings::IsDefaultInPrefabs() const {
    for (const auto& a : GetAllPrefabAlias())
        if (a == "Default") return true;
    return false;
}

void ToastSettings::CheckDoubleNames_Prefabs() {
    if (!Prefabs) return;
    // Passes pointers to the aliases themselves, so the check can rename them in place. Prefabs
    // must not be resized while they are in use.
    std::vector<std::pair<std::string*, bool>> e;
    for (auto& p : *Prefabs) e.emplace_back(&p.Alias, p.IsDefault);
    SettingsNames::CheckDoubleNames(std::move(e));
}

std::string ToastSettings::CheckPrefabName(int index, const std::string& newName) const {
    return SettingsNames::CheckPrefabName(GetAllPrefabAlias(), index, newName);
}

std::string ToastSettings::RemoveNumbers(const std::string& s) {
    return SettingsNames::RemoveNumbers(s);
}

// A missing or null list leaves Prefabs without a value, which Initialize_Pools reports as
// corrupted settings; an empty array is reported as having nothing to create. Keys left out of an
// entry keep the ToastPrefab defaults, such as 2 toasts.
ToastSettings ToastSettings::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("ToastSettings: expected an object");
    ToastSettings s;
    if (!j.contains("Prefabs") || j["Prefabs"].is_null()) {
        s.Prefabs.reset();
        return s;
    }
    for (const auto& pj : j.at("Prefabs")) {
        ToastPrefab p;
        p.Alias = pj.value("Alias", p.Alias);
        p.PrefabName = pj.value("Prefab", std::string());
        // An entry without a template name is kept with a null Prefab; Initialize_Pools logs it
        // and skips it.
        p.Prefab = p.PrefabName.empty() ? nullptr : engine::Resources::LoadTemplate(p.PrefabName);
        p.ToastToInitialize = pj.value("ToastToInitialize", p.ToastToInitialize);
        p.Unique = pj.value("Unique", p.Unique);
        p.IsDefault = pj.value("IsDefault", p.IsDefault);
        s.Prefabs->push_back(std::move(p));
    }
    return s;
}

// ---- ToastObject -----------------------------------------------------------------------

ToastObject::ToastObject(const ToastObject& o)
    : ComponentT(o),
      MainPanel(o.MainPanel),
      MainText(o.MainText),
      HorizontalLayout(o.HorizontalLayout),
      MaxDuration(o.MaxDuration),
      animator(o.animator),
      AnimControlBool(o.AnimControlBool),
      AnimShownState(o.AnimShownState),
      OldCalculations(o.OldCalculations) {}

// The copy constructor takes over references that still point into the template; here they move to
// the clone's own objects. Without this a clone would switch the template's panel. A new reference
// field needs a line in both places. Timer, text and OnFinished are not copied, so a clone starts
// idle.
void ToastObject::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(MainPanel);
    map.RemapField(MainText);
    map.RemapField(HorizontalLayout);
    map.RemapField(animator);
}

void ToastObject::Show(const std::string& text) {
    if (MainPanel) MainPanel->SetActive(true);
    if (animator) animator->SetBool(AnimControlBool, true);
    if (MaxDuration > 0) StartTimedClose();
    changeText(text);
}

void ToastObject::StartTimedClose() {
    StartCoroutine([this]() -> engine::Routine {
        // The timer is a member so that Renew can restart the wait by zeroing it: with MaxDuration
        // 3 and a Renew after 2.5 s, the loop runs on and ends about 5.5 s after Show.
        _timer = 0;
        _waiting = true;
        while (_timer < MaxDuration) {
            co_await engine::NextFrame();
            _timer += engine::Time::UnscaledDeltaTime();
        }
        // With an animator the panel stays active, and the toast in use, until the hide clip's
        // event calls CloseToast. Without one there is no such event, so it closes here.
        if (animator)
            animator->SetBool(AnimControlBool, false);
        else
            CloseToast();
        _waiting = false;
    });
}

// Handles a toast that is waiting or already hiding. While the wait runs, zeroing the timer is
// enough; a second loop would add each frame's time twice and end a 3 s wait after 1.5 s. Once the
// wait is over, a new one is started.
void ToastObject::Renew(const std::string& text) {
    _timer = 0;
    if (engine::Animator* a = animator.Get()) {
        a->SetBool(AnimControlBool, true);
        // Jumps straight to the shown state, so that a hide clip under way does not reach its
        // closing event. An empty AnimShownState turns the jump off.
        if (!AnimShownState.empty() && a->GetCurrentAnimatorStateInfo(0).name != AnimShownState)
            a->Play(AnimShownState, 0);
    }
    if (MaxDuration > 0 && !_waiting) StartTimedClose();
    if (text != oldText) changeText(text);
}

void ToastObject::Skip() {
    StopAllCoroutines();
    // The stopped coroutine can no longer clear this flag itself; left set, it would keep Renew
    // from starting a new wait.
    _waiting = false;
    if (animator)
        animator->SetBool(AnimControlBool, false);
    else
        CloseToast();
}

void ToastObject::CloseToast() {
    // A toast that is already hidden returns here, so a repeated call does not reach OnFinished.
    if (!MainPanel || !MainPanel->ActiveSelf()) return;
    MainPanel->SetActive(false);
    if (OnFinished) {
        // Moved out and cleared before the call, so the callback runs once and may itself set a
        // new OnFinished without losing it afterwards.
        auto cb = std::move(OnFinished);
        OnFinished = nullptr;
        cb();
    }
}

void ToastObject::changeText(const std::string& text) {
    if (OldCalculations)
        WordByWord(text);
    else
        changeTextMethod2(text);
}

namespace {

// The code point at byte i and its length in bytes (a stray byte counts as itself).
char32_t NextCodePoint(const std::string& s, std::size_t i, std::size_t& length) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length: 0 means one byte, 110 two, 1110 three and
    // 11110 four.
    int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the string counts as one byte, so the loop below does not
    // read past the end.
    if (i + n > s.size()) n = 1;
    // Keeps the payload bits of the first byte; each following byte adds six. For C3 A9, n is 2
    // and the mask 0x1F: 3 shifted by six is 192, plus 0x29 gives 233, the code point of é.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    length = static_cast<std::size_t>(n);
    return cp;
}

}  // namespace

std::string ToastObject::BreakMeasured(const std::string& text, float lineWidth, const std::string& font,
                                       int size, int style) {
    // Breaks only overwrite a space with a newline, both one byte, so positions in text hold in
    // out as well.
    std::string out = text;
    float sum = 0;
    float sinceSpace = 0;              // width of the characters after the last space
    std::ptrdiff_t lastSpace = -1;     // a space seen since the last break
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        char32_t cp = NextCodePoint(text, i, len);
        if (cp == '\n') {
            sum = sinceSpace = 0;
            lastSpace = -1;
            i += len;
            continue;
        }
        const float adv = engine::GlyphAdvance(cp, font, size, style);
        sum += adv;
        if (cp == ' ') {
            lastSpace = static_cast<std::ptrdiff_t>(i);
            sinceSpace = 0;
        } else {
            sinceSpace += adv;
        }
        // With advances of 10 and a width of 50, "ab cde" reaches 60 at the e. The space at byte 2
        // becomes the break, and the new line starts with the 30 of "cde". With no space since the
        // last break, the word runs on over the width until the next space.
        if (sum > lineWidth && lastSpace >= 0) {
            out[static_cast<std::size_t>(lastSpace)] = '\n';
            sum = sinceSpace;  // what follows the space starts the new line
            lastSpace = -1;
            // Can restart at 0, since it is not read again until another space has reset it.
            sinceSpace = 0;
        }
        i += len;
    }
    return out;
}

void ToastObject::changeTextMethod2(const std::string& text) {
    engine::Label* label = MainText.Get();
    if (!label) return;
    // Looked up once and kept; while none is found, the screen width serves instead and the next
    // text tries again.
    if (!scaler && MainPanel) scaler = MainPanel->GetComponentInParent<engine::CanvasScaler>();
    float W = scaler ? static_cast<float>(static_cast<int>(scaler->referenceResolution.x))
                     : engine::UIScreen::Size().x;
    float left = 0, right = 0;
    if (HorizontalLayout) {
        left = HorizontalLayout->padding.left;
        right = HorizontalLayout->padding.right;
    }
    // Leaves 100 units spare beside the padding: a reference width of 1080 with 50 on each side
    // gives lines of 880.
    const float lineWidth = W - left - right - 100;
    const std::string font =
        label->settings.font.empty() ? engine::FontLibrary::Get().DefaultFont() : label->settings.font;
    label->SetText(BreakMeasured(text, lineWidth, font, label->settings.fontSize, label->settings.fontStyle));
    // Keeps the text without the added breaks, because Renew compares it with the unbroken text it
    // is given.
    oldText = text;
}

void ToastObject::WordByWord(const std::string& text) {
    engine::Label* label = MainText.Get();
    if (!label) return;
    // The width is read from the strip, or from the label itself if there is no layout group.
    rt = HorizontalLayout ? engine::RectTransform::Of(HorizontalLayout->gameObject())
                          : engine::RectTransform::Of(label->gameObject());
    first = true;
    label->SetText("");
    screenWidth = engine::UIScreen::Size().x;
    Divided.clear();
    std::size_t start = 0;
    // Two spaces in a row give an empty word, so joining the words with spaces restores them. An
    // empty text gives one empty word.
    for (;;) {
        std::size_t sp = text.find(' ', start);
        Divided.push_back(text.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
        if (sp == std::string::npos) break;
        start = sp + 1;
    }
    oldText = text;
    lineStart_ = addedAtLineStart_ = false;
    // Each step places a word or moves it to a new line, where it is always placed.
    for (std::size_t guard = 0; guard <= 2 * Divided.size() + 2 && WordStep(); ++guard) {
    }
}

// Judges the word added by the previous step, then adds the next. The word stays at the front of
// Divided until it is accepted, and lastWord holds the text from before it. A word that is too
// wide is taken back and tried on a new line; there it is accepted at any width, as it would
// otherwise be retried without end.
bool ToastObject::WordStep() {
    engine::Label* label = MainText.Get();
    if (!label) return false;
    if (first) {
        lastWord = label->text();
    } else {
        float width = rt ? rt->rect().width : 0;
        if (width > screenWidth && !addedAtLineStart_) {
            label->SetText(lastWord + "\n");  // the word goes again, on a new line
            lineStart_ = true;
        } else {
            if (!Divided.empty()) Divided.erase(Divided.begin());
            lastWord = label->text();
        }
    }
    if (Divided.empty()) return false;
    addedAtLineStart_ = first || lineStart_;
    label->SetText(first ? Divided.front() : label->text() + " " + Divided.front());
    first = false;
    lineStart_ = false;
    // The next step reads the width of rt, so the layout must be up to date now and not at the end
    // of the frame.
    if (rt) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rt.Get());
    return true;
}

void ToastObject::DumpState(nlohmann::json& out) const {
    out["inUse"] = InUse();
    out["timer"] = _timer;
    out["waiting"] = _waiting;
}

// ---- Toast -----------------------------------------------------------------------------

void Toast::ResetStaticState() {
    Settings.reset();
    PoolGameObject.Reset();
    PrefabsPool.reset();
    AmountOfPrefabs.reset();
    // Lets Initialize_Pools run again; it does nothing while this is set.
    initializated = false;
}

void Toast::ShowToast(const std::string& toastText) {
    ShowToast(toastText, "Default");
}

void Toast::ShowToast(const std::string& toastText, const std::string& alias) {
    ToastObject* t = GetFreePrefab(alias);
    if (!t) return;
    // For a unique alias the toast may still be on screen, and the new text then replaces the old
    // one.
    if (t->InUse())
        t->Renew(toastText);
    else
        t->Show(toastText);
}

void Toast::Initialize(std::shared_ptr<ToastSettings> settings) {
    if (settings) {
        Settings = std::move(settings);
        Initialize_Pools();
        return;
    }
    // A coroutine needs a component to run on, so a Toast is added to the pool object just for
    // loading and destroyed when the result is in. The weak reference covers a loader that has
    // gone by then.
    engine::GameObject* pool = engine::GameObject::Create("ToastPool");
    PoolGameObject = pool;
    Toast* loader = pool->AddComponent<Toast>();
    engine::Weak<Toast> weak(loader);
    loader->LoadSettings([weak](std::shared_ptr<ToastSettings> s) {
        Settings = s;
        if (!s) Trace::LogError("Toast Initialization Failed: Settings couldnt be loaded");
        Initialize_Pools();
        if (weak) engine::Destroy(weak.Get());
    });
}

void Toast::LoadSettings(std::function<void(std::shared_ptr<ToastSettings>)> receiver) {
    StartCoroutine([receiver]() -> engine::Routine {
        std::optional<nlohmann::json> j =
            co_await engine::Resources::LoadJsonAsync("ToastSettings/ToastSettings");
        std::shared_ptr<ToastSettings> s;
        if (j) {
            try {
                s = std::make_shared<ToastSettings>(ToastSettings::FromJson(*j));
            } catch (const std::exception& e) {
                engine::LogError(std::string("Toast: bad ToastSettings: ") + e.what());
            }
        }
        // The receiver gets null both for an asset that did not load and for one that FromJson
        // rejects, so it has one failure to handle.
        receiver(s);
    });
}

void Toast::Initialize_Pools() {
    if (initializated) return;
    if (!PoolGameObject) PoolGameObject = engine::GameObject::Create("ToastPool");
    engine::DontDestroyOnLoad(PoolGameObject.Get());
    if (!PrefabsPool) PrefabsPool.emplace();
    if (!AmountOfPrefabs) AmountOfPrefabs.emplace();
    // Set before the settings are checked, so a failed run is not repeated either.
    initializated = true;
    if (!Settings || !Settings->Prefabs) {
        Trace::LogError("Toast Initialization Failed: Settings may be corrupted");
        return;
    }
    if (Settings->Prefabs->empty()) {
        Trace::LogError("Toast Initialization Failed: No Prebas to create");
        return;
    }
    for (ToastPrefab& entry : *Settings->Prefabs) {
        if (!entry.Prefab) {
            Trace::LogError("ToastPrefab Initialization Failed: the Prefab Setting " + entry.Alias +
                            " Does not have a prefab!\n Ignoring this ConfigSpawning");
            continue;
        }
        // A unique entry gets one toast whatever count the settings give.
        if (entry.Unique) entry.ToastToInitialize = 1;
        std::vector<engine::Weak<ToastObject>> list;
        for (int n = 0; n < entry.ToastToInitialize; ++n) {
            ToastObject* t = SpawnASinglePrefab(entry);
            if (!t) {
                Trace::LogError("Toast Initialization Failed: the Prefab Setting " + entry.Alias +
                                " Does not have a 'ToastObject' Script attached\n Ignoring this ConfigSpawning");
                // Further copies of the same template would lack the component too.
                break;
            }
            list.emplace_back(t);
        }
        if (!list.empty()) (*PrefabsPool)[entry.Alias] = std::move(list);
    }
}

ToastObject* Toast::SpawnASinglePrefab(const ToastPrefab& entry) {
    if (!AmountOfPrefabs) AmountOfPrefabs.emplace();
    // Counted from 1 and raised by one again in the name: the first "Default" toast is called
    // "Default_Toast_2".
    int count = ++(*AmountOfPrefabs)[entry.Alias];
    if (!entry.Prefab || !PoolGameObject) return nullptr;
    engine::GameObject* go = engine::Instantiate(entry.Prefab, PoolGameObject.Get());
    go->SetName(entry.Alias + "_Toast_" + std::to_string(count + 1));
    return go->GetComponent<ToastObject>();
}

std::vector<engine::Weak<ToastObject>>* Toast::GetConfigPool(const std::string& alias) {
    if (!PrefabsPool) return nullptr;
    auto it = PrefabsPool->find(alias);
    return it == PrefabsPool->end() ? nullptr : &it->second;
}

ToastObject* Toast::GetFreePrefab(const std::string& alias) {
    ToastPrefab* entry = Settings ? Settings->GetPrefab(alias) : nullptr;
    if (!entry) {
        engine::LogError("Toast Error: Prefab with alias " + alias + " Does not Exits.");
        return nullptr;
    }
    if (!PrefabsPool) {
        engine::LogError("Toast Error: Getting a free Prefab With Alias: " + alias +
                         ". Dictionary is Empty! Something went wrong");
        return nullptr;
    }
    auto* list = GetConfigPool(alias);
    // Hands out the one toast even while it is shown, so that its text is replaced; no second one
    // is made.
    if (entry->Unique) {
        if (list && !list->empty() && list->front()) return list->front().Get();
        return nullptr;
    }
    // The search runs to the end, so of several hidden toasts the last is taken. References to
    // destroyed toasts are skipped.
    ToastObject* free = nullptr;
    if (list)
        for (auto& w : *list)
            if (w && !w->InUse()) free = w.Get();
    if (free) return free;
    // All toasts are busy, so the pool grows by one; the new toast stays in it for later messages.
    ToastObject* made = SpawnASinglePrefab(*entry);
    if (!made) {
        engine::LogError("Toast Initialization Failed: the Prefab Setting " + alias +
                         " Does not have a 'ToastObject' Script attached\n Ignoring this ConfigSpawning");
        return nullptr;
    }
    (*PrefabsPool)[alias].emplace_back(made);
    return made;
}

void ToastInitializer::Initialize(VelmorInitParameters parameters) {
    // Null starts the asynchronous load. The callback below does not wait for it, so toasts may
    // not be ready when it runs.
    Toast::Initialize(nullptr);
    if (parameters.Callback) parameters.Callback();
}

void RegisterToastModules() {
    Toast::ResetStaticState();
    // Comes before the initializer because reading the settings looks the templates up by name.
    RegisterToastTemplates();
    ToastInitializer::AttachToInitialization();
}
