/*
 * Runs the simple pop-ups from request to answer and keeps the advanced ones ready for use.
 * Initialize creates the pool object, loads both settings one after the other, fills the pools and
 * then creates the advanced pop-ups. ShowPopUp takes a free PopUpObject from the pool of the
 * preset's prefab, or spawns one, and hands it the preset; a button or the back key leads to
 * Close, which hides the object and fires the callback. The manager's state is static, and the
 * count of time stops is shared by all simple pop-ups.
 */
#include "ui/popups/PopUps.h"

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Time.h"
#include "framework/Trace.h"
#include "framework/BackKey.h"
#include "player/profile/GameFlowHooks.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/TButton.h"

namespace {

// The clock in force before the first time-stopping pop-up, while any holds it.
int g_timeStops = 0;
// Both values are written when the count leaves 0 and read when it comes back to 0, so they mean
// something only while g_timeStops is above 0.
float g_savedScale = 1;
float g_savedFixed = 0.02f;

}  // namespace

// ---- PopUpObject ---------------------------------------------------------------------

PopUpObject::PopUpObject(const PopUpObject& o)
    : ComponentT(o),
      MainPanel(o.MainPanel),
      BackgroundPanel(o.BackgroundPanel),
      YesNoPanel(o.YesNoPanel),
      OkPanel(o.OkPanel),
      _OkText(o._OkText),
      _YesText(o._YesText),
      _NoText(o._NoText),
      _TitlePanel(o._TitlePanel),
      _TitleText(o._TitleText),
      _ContentPanel(o._ContentPanel),
      _ContentText(o._ContentText),
      _ContentImage(o._ContentImage),
      Animator(o.Animator),
      AnimatorControlBool(o.AnimatorControlBool),
      OpeningStateName(o.OpeningStateName),
      ClosingStateName(o.ClosingStateName),
      OkButton(o.OkButton),
      YesButton(o.YesButton),
      NoButton(o.NoButton),
      OutsideButton(o.OutsideButton) {}

// The copy constructor takes over references that still point into the source object; this turns
// them to the clone's own children. A new reference field needs an entry in both places, or a
// clone would drive the template's parts. Run state such as myConfig, the back key token and
// bound_ is not copied, so a clone starts fresh and binds its own buttons.
void PopUpObject::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(MainPanel);
    map.RemapField(BackgroundPanel);
    map.RemapField(YesNoPanel);
    map.RemapField(OkPanel);
    map.RemapField(_OkText);
    map.RemapField(_YesText);
    map.RemapField(_NoText);
    map.RemapField(_TitlePanel);
    map.RemapField(_TitleText);
    map.RemapField(_ContentPanel);
    map.RemapField(_ContentText);
    map.RemapField(_ContentImage);
    map.RemapField(Animator);
    map.RemapField(OkButton);
    map.RemapField(YesButton);
    map.RemapField(NoButton);
    map.RemapField(OutsideButton);
}

void PopUpObject::Awake() {
    // A second Awake would add the listeners again and make one click count twice.
    if (bound_) return;
    bound_ = true;
    // The listeners hold a weak reference, so a click that arrives after the pop-up is gone does
    // nothing.
    engine::Weak<PopUpObject> self(this);
    auto bind = [&](TButton* b, void (PopUpObject::*op)()) {
        if (b) b->OnClick.Add([self, op] {
            if (PopUpObject* p = self.Get()) (p->*op)();
        });
    };
    bind(OkButton.Get(), &PopUpObject::ButtonOK);
    bind(YesButton.Get(), &PopUpObject::ButtonYes);
    bind(NoButton.Get(), &PopUpObject::ButtonNo);
    bind(OutsideButton.Get(), &PopUpObject::ButtonOutside);
}

void PopUpObject::OnDestroy() {
    Unsubscribe();
    // A pop-up destroyed while it shows must give back its hold, or the count would never reach 0
    // and the clock would stay stopped.
    if (holdsTimeStop_) StopTime(true);
}

int PopUpObject::TimeStops() {
    return g_timeStops;
}

// Each pop-up counts at most once, through holdsTimeStop_. Example at scale 1: A stops (count 1,
// saves 1), B stops (count 2, saves nothing), A resumes (count 1, scale still 0), B resumes (count
// 0, scale 1 again).
void PopUpObject::StopTime(bool resume) {
    if (resume) {
        // Makes a repeated resume harmless: Close and a later OnDestroy may both ask for it.
        if (!holdsTimeStop_) return;
        holdsTimeStop_ = false;
        // The test for a positive count covers a hold taken before ResetStaticState cleared the
        // count; it must not go below 0.
        if (g_timeStops > 0 && --g_timeStops == 0) {
            engine::Time::SetTimeScale(g_savedScale);
            engine::Time::SetFixedDeltaTime(g_savedFixed);
        }
        return;
    }
    if (holdsTimeStop_) return;
    holdsTimeStop_ = true;
    // Only the first hold saves the clock. A later one would read the scale 0 set by the first,
    // and the game would resume at 0.
    if (g_timeStops++ == 0) {
        g_savedScale = engine::Time::TimeScale();
        g_savedFixed = engine::Time::FixedDeltaTime();
    }
    engine::Time::SetTimeScale(0);
    engine::Time::SetFixedDeltaTime(0);
}

std::string PopUpObject::Text(const std::string& s, bool translate) const {
    return translate ? Localization::TranslateNoError(s) : s;
}

// Needs a preset with a callback; otherwise it logs a warning and changes nothing. The preset is
// kept by shared pointer and its callback is used up by the answer, so showing the same preset
// again needs a new callback.
void PopUpObject::Show(std::shared_ptr<PopUpPreset> preset) {
    if (!preset || !preset->ResponseCallback) {
        engine::LogWarning("PopUp ignorado al no tener respuesta");
        return;
    }
    myConfig = std::move(preset);
    // From here InUse() is true and the pool no longer offers this object.
    if (MainPanel) MainPanel->SetActive(true);
    // Drops a listener left from an earlier Show, so that one press of the back key is not handled
    // twice.
    Unsubscribe();
    if (!myConfig->DisableBackButton) {
        engine::Weak<PopUpObject> self(this);
        backToken_ = BackKey::OnPress.Add([self](bool showing) {
            if (PopUpObject* p = self.Get()) p->OnAndroidBackPress(showing);
        });
    }
    // Must come before FillTexts, which fills only the captions of the row that is active.
    ChoseType();
    FillTexts(myConfig->AutoTranslate);
    // In the default template the outside button sits on this background, so a ClickThrough pop-up
    // cannot be answered by a click outside.
    if (BackgroundPanel) BackgroundPanel->SetActive(!myConfig->ClickThrough);
    if (myConfig->StopTime) StopTime(false);
    engine::Animator* anim = Animator.Get();
    if (anim && !OpeningStateName.empty() && !ClosingStateName.empty()) {
        GetTimesFromAnimator();
        // Button presses are ignored until the opening has played. With an opening clip of 0.5
        // seconds they count from 0.5 seconds after Show.
        ButtonsActive = false;
        const float wait = openingTime;
        StartCoroutine([this, wait]() -> engine::Routine {
            // Real time, because StopTime may just have set the time scale to 0 and a scaled wait
            // would not end.
            co_await engine::WaitForSecondsRealtime(wait);
            ButtonsActive = true;
        });
    }
    if (anim && !AnimatorControlBool.empty()) anim->SetBool(AnimatorControlBool, true);
}

void PopUpObject::ChoseType() {
    if (!myConfig) return;
    const bool ok = myConfig->Type == PopUpType::OkPanel;
    // A type other than these two leaves both rows as they were.
    if (myConfig->Type != PopUpType::OkPanel && myConfig->Type != PopUpType::YesNoPanel) return;
    if (OkPanel) OkPanel->SetActive(ok);
    if (YesNoPanel) YesNoPanel->SetActive(!ok);
}

// Hides the parts for which the preset has no content and sets the rest. Empty strings are never
// passed to the translation for title and content, while the button captions are set even when
// empty.
void PopUpObject::FillTexts(bool translate) {
    if (!myConfig) return;
    const PopUpPreset& p = *myConfig;
    if (_TitlePanel) {
        _TitlePanel->SetActive(!p.TitleText.empty());
        if (!p.TitleText.empty() && _TitleText) _TitleText->SetText(Text(p.TitleText, translate));
    }
    if (_ContentPanel) {
        // The panel stays for either an image or a text; within it each of the two is switched on
        // its own.
        const bool any = p.ContentImage || !p.ContentText.empty();
        _ContentPanel->SetActive(any);
        if (any) {
            if (_ContentText) {
                _ContentText->SetEnabled(!p.ContentText.empty());
                if (!p.ContentText.empty()) _ContentText->SetText(Text(p.ContentText, translate));
            }
            if (_ContentImage) {
                _ContentImage->gameObject()->SetActive(static_cast<bool>(p.ContentImage));
                if (p.ContentImage) _ContentImage->sprite = p.ContentImage;
            }
        }
    }
    // The rows' own active flags, as set by ChoseType, choose which captions to write.
    const bool okRow = OkPanel && OkPanel->ActiveSelf();
    const bool yesNoRow = YesNoPanel && YesNoPanel->ActiveSelf();
    if (okRow && _OkText) _OkText->SetText(Text(p.OkText, translate));
    if (yesNoRow && _YesText) _YesText->SetText(Text(p.YesText, translate));
    if (yesNoRow && _NoText) _NoText->SetText(Text(p.NoText, translate));
}

// Looks up the durations by clip name. Both start at 0, so a missing controller or clip means no
// waiting; if several clips share the name, the last one counts.
void PopUpObject::GetTimesFromAnimator() {
    openingTime = closingTime = 0;
    engine::Animator* anim = Animator.Get();
    if (!anim || !anim->runtimeAnimatorController) return;
    for (const auto& clip : anim->runtimeAnimatorController->animationClips()) {
        if (!clip) continue;
        if (clip->name == OpeningStateName) openingTime = clip->length;
        if (clip->name == ClosingStateName) closingTime = clip->length;
    }
}

// ButtonsActive is false during the opening and again once Close has started the closing
// animation, so a double click gives one answer.
void PopUpObject::ButtonOK() {
    if (ButtonsActive) Close(true, PopUpResponse::Ok);
}
void PopUpObject::ButtonYes() {
    if (ButtonsActive) Close(true, PopUpResponse::Yes);
}
void PopUpObject::ButtonNo() {
    if (ButtonsActive) Close(true, PopUpResponse::No);
}
void PopUpObject::ButtonOutside() {
    if (ButtonsActive && myConfig && myConfig->ClickOutsideCloses) Close(true, PopUpResponse::ClickOutside);
}

// Does not look at ButtonsActive, so the back key also answers while the opening still plays.
void PopUpObject::OnAndroidBackPress(bool) {
    // Answered as No, so a flow that waits for the answer goes on.
    Close(true, PopUpResponse::No);
}

void PopUpObject::Unsubscribe() {
    if (backToken_) BackKey::OnPress.Remove(backToken_);
    // Clearing the token lets Unsubscribe be called again at no cost, as Show, Close and OnDestroy
    // do.
    backToken_ = {};
}

// Without a usable animator the pop-up is hidden and answered at once; otherwise both happen after
// closingTime. With fire false it closes without an answer.
void PopUpObject::Close(bool fire, PopUpResponse response) {
    Unsubscribe();
    // The clock is released at the start of the closing, not at its end.
    if (myConfig && myConfig->StopTime) StopTime(true);
    engine::Animator* anim = Animator.Get();
    if (!anim || AnimatorControlBool.empty()) {
        // Hidden before the answer, so that a callback which shows another pop-up can already get
        // this object from the pool.
        Destroy();
        if (fire) fireResponse(response);
        return;
    }
    anim->SetBool(AnimatorControlBool, false);
    ButtonsActive = false;
    // The same wait serves the hiding and the answer, so a flow waiting for the answer goes on
    // only after the closing time. A closing clip of 0.3 seconds delays both by 0.3 seconds.
    const float wait = closingTime;
    StartCoroutine([this, wait]() -> engine::Routine {
        co_await engine::WaitForSecondsRealtime(wait);
        Destroy();
    });
    if (fire)
        StartCoroutine([this, wait, response]() -> engine::Routine {
            co_await engine::WaitForSecondsRealtime(wait);
            fireResponse(response);
        });
}

// Only hides the pop-up; the object lives on in the pool, and InUse() turns false.
void PopUpObject::Destroy() {
    if (MainPanel) MainPanel->SetActive(false);
}

void PopUpObject::fireResponse(PopUpResponse response) {
    if (!myConfig || !myConfig->ResponseCallback) return;
    // The callback is taken out of the preset before the call. This keeps it to one answer, and
    // the callback may call Show on this same object, which replaces myConfig, while it is still
    // running.
    auto cb = std::move(myConfig->ResponseCallback);
    myConfig->ResponseCallback = nullptr;
    cb(response);
}

void PopUpObject::DumpState(nlohmann::json& out) const {
    out["inUse"] = InUse();
    out["buttonsActive"] = ButtonsActive;
    // myConfig stays set after closing, so with inUse false this is the preset shown last.
    if (myConfig) out["preset"] = myConfig->Alias;
}

// ---- PopUp_Template ------------------------------------------------------------------

PopUp* PopUp_Template::local() {
    // The cached manager is used while it lives; otherwise the scene is searched. The result can
    // be null.
    if (PopUp* p = _local.Get()) return p;
    _local = engine::FindObjectOfType<PopUp>();
    return _local.Get();
}

// Forgets the references without destroying the objects. With the count of time stops at 0, the
// next stop saves the clock anew.
void PopUp_Template::ResetStaticState() {
    _local.Reset();
    Settings.reset();
    AdvSettings.reset();
    PoolGameObject.Reset();
    PrefabsPool.reset();
    AmountOfPrefabs.reset();
    initializated = false;
    AdvPopUpCamera.Reset();
    g_timeStops = 0;
}

void PopUp_Template::Initialize(std::function<void()> callback) {
    // Lets the back key code ask whether a pop-up is open without depending on this module.
    BackKey::IsAnyPopUpActive = [] { return PopUp_Template::IsAnyPopUpActive(); };
    CreateGameObject();
    Initialize_Settings(std::move(callback));
}

// On failure PoolGameObject stays unset, and Initialize_Settings makes a bare replacement.
void PopUp_Template::CreateGameObject() {
    engine::GameObject* prefab = engine::Resources::LoadTemplate("PopUpPrefabs\\PopUpPool");
    if (!prefab) {
        engine::LogError("PopUp: Cannot find Pool Prefab");
        return;
    }
    engine::GameObject* pool = engine::Instantiate(prefab);
    pool->SetName("PopUpPool");
    engine::DontDestroyOnLoad(pool);
    PoolGameObject = pool;
    _local = pool->GetComponent<PopUp>();
}

// Loads the settings, then the advanced settings, then builds the pools and the advanced pop-ups.
// A failed load is logged and passed on as null, so the callback still runs and the start-up does
// not hang. It can run before initializated is true, because the recharge begun in
// Initialize_Pools takes at least a frame.
void PopUp_Template::Initialize_Settings(std::function<void()> callback) {
    if (!PoolGameObject) {
        // Without the pool template the pool is a bare object: no advanced pop-ups.
        engine::GameObject* pool = engine::GameObject::Create("PopUpPool");
        engine::DontDestroyOnLoad(pool);
        PoolGameObject = pool;
    }
    PopUp* manager = PoolGameObject->GetComponent<PopUp>();
    if (!manager) manager = PoolGameObject->AddComponent<PopUp>();
    _local = manager;
    manager->SettingsLoader([callback](std::shared_ptr<PopUpSettings> settings) {
        Settings = settings;
        if (!settings) engine::LogError("PopUp Initialization Failed: Settings couldnt be loaded");
        // The load takes time, so the manager is looked up again here; if it is gone, the chain
        // ends with null advanced settings.
        PopUp* m = local();
        auto finish = [callback](std::shared_ptr<AdvancedPopUpSettings> adv) {
            AdvSettings = adv;
            if (!adv) engine::LogError("PopUp Initialization Failed: Advanced Settings couldnt be loaded");
            Initialize_Pools();
            InitializeAdvancedPopUps();
            if (callback) callback();
        };
        if (m)
            m->AdvancedSettingsLoader(finish);
        else
            finish(nullptr);
    });
}

// Calls the receiver in every outcome: with null when the resource is missing or FromJson throws.
void PopUp_Template::SettingsLoader(std::function<void(std::shared_ptr<PopUpSettings>)> receiver) {
    StartCoroutine([receiver]() -> engine::Routine {
        std::optional<nlohmann::json> j = co_await engine::Resources::LoadJsonAsync("PopUpSettings");
        std::shared_ptr<PopUpSettings> s;
        if (j) {
            try {
                s = std::make_shared<PopUpSettings>(PopUpSettings::FromJson(*j));
            } catch (const std::exception& e) {
                engine::LogError(std::string("PopUp: bad PopUpSettings: ") + e.what());
            }
        }
        receiver(s);
    });
}

// Keeps the same contract as SettingsLoader: null stands for missing or unreadable settings.
void PopUp_Template::AdvancedSettingsLoader(
    std::function<void(std::shared_ptr<AdvancedPopUpSettings>)> receiver) {
    StartCoroutine([receiver]() -> engine::Routine {
        std::optional<nlohmann::json> j =
            co_await engine::Resources::LoadJsonAsync("AdvancedPopUpSettings");
        std::shared_ptr<AdvancedPopUpSettings> s;
        if (j) {
            try {
                s = std::make_shared<AdvancedPopUpSettings>(AdvancedPopUpSettings::FromJson(*j));
            } catch (const std::exception& e) {
                engine::LogError(std::string("PopUp: bad AdvancedPopUpSettings: ") + e.what());
            }
        }
        receiver(s);
    });
}

// Runs once. Unusable settings also set initializated, so the failure is final until
// ResetStaticState.
void PopUp_Template::Initialize_Pools() {
    if (initializated) return;
    if (!PoolGameObject) {
        engine::GameObject* pool = engine::GameObject::Create("PopUpPool");
        engine::DontDestroyOnLoad(pool);
        PoolGameObject = pool;
    }
    // Created before the checks, so that lookups find an empty map even when the settings are
    // unusable.
    if (!PrefabsPool) PrefabsPool.emplace();
    if (!AmountOfPrefabs) AmountOfPrefabs.emplace();
    if (!Settings || !Settings->Presets || !Settings->Prefabs) {
        engine::LogError("PopUp Initialization Failed: Settings may be corrupted");
        initializated = true;
        return;
    }
    if (Settings->Prefabs->empty()) {
        engine::LogError("PopUp Initialization Failed: No Prebas to create");
        initializated = true;
        return;
    }
    if (Settings->Presets->empty()) {
        engine::LogError("PopUp Initialization Failed: No Presets to create");
        initializated = true;
        return;
    }
    for (const PopUpPrefab& entry : *Settings->Prefabs) {
        if (!entry.Prefab) {
            engine::LogError("PopUp Initialization Failed: the Prefab Setting " + entry.Alias +
                             " Does not have a prefab!\n Ignoring this ConfigSpawning");
            continue;
        }
        std::vector<engine::Weak<PopUpObject>> list;
        for (int n = 0; n < entry.PopUpsToInitialize; ++n) {
            PopUpObject* p = SpawnASinglePrefab(entry);
            if (!p) {
                engine::LogError("PopUp Initialization Failed: the Prefab Setting " + entry.Alias +
                                 " Does not have a 'PopUpObject' Script attached\n Ignoring this ConfigSpawning");
                // The other copies of this prefab would fail in the same way, so the entry is
                // given up after the first failure.
                break;
            }
            list.emplace_back(p);
        }
        if (!list.empty()) (*PrefabsPool)[entry.Alias] = std::move(list);
    }
    // On this path no recharge starts and initializated stays false.
    if (GameFlowHooks::Get().TestInstance()) return;
    if (PopUp* m = local())
        m->StartRechargeAdvancedPopUps([] { initializated = true; });
    else
        initializated = true;
}

PopUpObject* PopUp_Template::SpawnASinglePrefab(const PopUpPrefab& entry) {
    if (!AmountOfPrefabs) AmountOfPrefabs.emplace();
    // The counter goes up before the checks, so a failed spawn uses a number too. The name adds
    // one more: the first copy for alias "Default" has count 1 and is called "Default_PopUp_2".
    int count = ++(*AmountOfPrefabs)[entry.Alias];
    if (!entry.Prefab || !PoolGameObject) return nullptr;
    engine::GameObject* go = engine::Instantiate(entry.Prefab, PoolGameObject.Get());
    go->SetName(entry.Alias + "_PopUp_" + std::to_string(count + 1));
    return go->GetComponent<PopUpObject>();
}

// Creates one inactive instance per settings entry, under the pool object. It starts from an empty
// list, and a bad entry is logged and skipped without stopping the others.
void PopUp_Template::InitializeAdvancedPopUps() {
    PopUp* m = local();
    if (!m) return;
    m->AdvancedPopUps.clear();
    engine::Camera* cam = PoolGameObject ? PoolGameObject->GetComponent<engine::Camera>() : nullptr;
    AdvPopUpCamera = cam;
    if (!cam) {
        Trace::LogError("PopUps: PoolGameObject does not have a Camera on it's root");
        return;
    }
    if (!AdvSettings) return;
    for (const auto& [alias, name] : AdvSettings->AdvancedPopUp) {
        engine::GameObject* prefab = engine::Resources::LoadTemplate(name);
        if (!prefab) {
            Trace::LogError("PopUps: Advanced Popup " + alias + " has no template '" + name + "'");
            continue;
        }
        // The template is switched off before it is copied, so the copy starts inactive and does
        // not count as an open pop-up.
        prefab->SetActive(false);
        engine::GameObject* go = engine::Instantiate(prefab, PoolGameObject.Get());
        engine::RectTransform::Of(go)->localScale = {1, 1, 1};
        AdvancedPopUp* adv = go->GetComponent<AdvancedPopUp>();
        if (!adv) {
            Trace::LogError("PopUps: Advanced Popup " + alias + " Prefab has no AdvancedPopUp");
            continue;
        }
        // Registered before the canvas check: a pop-up without a canvas on its root is logged but
        // can still be shown.
        m->AdvancedPopUps.emplace_back(alias, adv);
        if (auto* canvas = go->GetComponent<engine::Canvas>())
            canvas->worldCamera = cam;
        else
            Trace::LogError("PopUps: Advanced Popup " + alias + " Prefab Does NOT have a Canvas on it's root");
    }
}

void PopUp_Template::StartRechargeAdvancedPopUps(std::function<void()> callback) {
    StartCoroutine(ReChargeAdvancedPopUps(std::move(callback)));
}

// Activates every advanced pop-up once until the end of a frame, with the pool camera off, then
// deactivates them, restores the camera and runs the callback.
engine::Routine PopUp_Template::ReChargeAdvancedPopUps(std::function<void()> callback) {
    // This wait is needed: Initialize_Pools starts the routine before InitializeAdvancedPopUps has
    // filled the list.
    co_await engine::NextFrame();
    // Weak copies, because pop-ups may be destroyed or the list may change while the routine
    // waits.
    std::vector<engine::Weak<AdvancedPopUp>> all;
    for (auto& [alias, p] : AdvancedPopUps) all.push_back(p);
    auto* cam = GetComponent<engine::Camera>();
    if (cam) cam->SetEnabled(false);
    for (auto& p : all)
        if (p) p->gameObject()->SetActive(true);
    co_await engine::WaitForEndOfFrame();
    for (auto& p : all)
        if (p) p->gameObject()->SetActive(false);
    if (cam) cam->SetEnabled(true);
    if (callback) callback();
}

// Without settings it returns and the callback is not called. An unknown alias goes on with a
// default preset.
void PopUp_Template::ShowPopUp(const std::string& alias, std::function<void(PopUpResponse)> callback) {
    if (!Settings || !Settings->Presets) return;
    // Works on a copy, so the callback is never stored in the shared settings.
    auto preset = std::make_shared<PopUpPreset>(GetPreset(alias));
    preset->ResponseCallback = std::move(callback);
    ShowPopUp(std::move(preset));
}

void PopUp_Template::ShowPopUp(std::shared_ptr<PopUpPreset> preset) {
    if (!preset) return;
    if (PopUpObject* p = GetFreePrefab(preset->AliasOfThePrefabToUse)) p->Show(std::move(preset));
}

PopUpPreset PopUp_Template::GetPreset(const std::string& alias) {
    if (!Settings) return PopUpPreset();
    return Settings->GetPreset(alias).value_or(PopUpPreset());
}

// Returns null for an alias without a pool. The pointer leads into PrefabsPool and is valid only
// until that map is reset.
std::vector<engine::Weak<PopUpObject>>* PopUp_Template::GetConfigPool(const std::string& alias) {
    if (!PrefabsPool) return nullptr;
    auto it = PrefabsPool->find(alias);
    return it == PrefabsPool->end() ? nullptr : &it->second;
}

// Reuses a hidden pop-up or spawns a new one when all are in use. The new one joins the pool, so
// the pool grows to the largest number shown at once and sets no upper limit.
PopUpObject* PopUp_Template::GetFreePrefab(const std::string& alias) {
    PopUpPrefab* entry = Settings ? Settings->GetPrefab(alias) : nullptr;
    if (!entry) {
        engine::LogError("PopUp Error: Prefab with alias " + alias + " Does not Exits.");
        return nullptr;
    }
    if (!PrefabsPool) {
        engine::LogError("PopUp: Error Getting a free Prefab With Alias: " + alias +
                         ". Dictionary is Empty! Something went wrong");
        return nullptr;
    }
    // The loop does not stop at the first match, so the last free one wins: with the first and
    // third of three free, the third is taken.
    PopUpObject* free = nullptr;
    if (auto* list = GetConfigPool(alias))
        for (auto& w : *list)
            if (w && !w->InUse()) free = w.Get();
    if (free) return free;
    PopUpObject* made = SpawnASinglePrefab(*entry);
    if (!made) {
        engine::LogError("PopUp Initialization Failed: the Prefab Setting " + alias +
                         " Does not have a 'PopUpObject' Script attached\n Ignoring this ConfigSpawning");
        return nullptr;
    }
    (*PrefabsPool)[alias].emplace_back(made);
    return made;
}

// Uses the cached manager only and does not search the scene as local() does, so it returns false
// when the cache is empty.
bool PopUp_Template::ShowAdvancedPopUp(const std::string& alias) {
    PopUp* m = _local.Get();
    if (!m) return false;
    for (auto& [a, p] : m->AdvancedPopUps)
        if (a == alias && p) {
            // Activated first, as InitializePopUp expects to run on an active pop-up.
            p->gameObject()->SetActive(true);
            p->InitializePopUp();
            return true;
        }
    Trace::LogError("PopUp: Advanced PopUp '" + alias + "' not found");
    return false;
}

bool PopUp_Template::ReplaceAdvancedPopUp(AdvancedPopUp& from, const std::string& alias) {
    if (!_local.Get()) return false;
    // Checked before anything closes; after ClosePopUp there would be no way back to the old
    // screen.
    if (!HasAdvancedPopUp(alias)) {
        Trace::LogError("PopUp: Advanced PopUp '" + alias + "' not found");
        return false;
    }
    from.ClosePopUp();
    return ShowAdvancedPopUp(alias);
}

bool PopUp_Template::HasAdvancedPopUp(const std::string& alias) {
    PopUp* m = _local.Get();
    if (!m) return false;
    // An entry whose pop-up has been destroyed counts as missing.
    for (auto& [a, p] : m->AdvancedPopUps)
        if (a == alias && p) return true;
    return false;
}

bool PopUp_Template::IsAnyPopUpActive() {
    return IsStandartPopUpActive() || IsAdvancedPopUpActive();
}

// A pop-up that is still playing its closing counts as active, since MainPanel is hidden only at
// the end.
bool PopUp_Template::IsStandartPopUpActive() {
    if (!local()) {
        Trace::LogError("PopUp: No hay local!, error gordo...");
        return false;
    }
    if (!PrefabsPool) return false;
    for (auto& [alias, list] : *PrefabsPool)
        for (auto& w : list)
            if (w && w->InUse()) return true;
    return false;
}

bool PopUp_Template::IsAdvancedPopUpActive() {
    PopUp* m = local();
    if (!m) {
        Trace::LogError("PopUp: No hay local!, error gordo...");
        return false;
    }
    for (auto& [alias, p] : m->AdvancedPopUps)
        if (p && p->gameObject()->ActiveSelf()) return true;
    return false;
}

bool PopUp_Template::IsAdvancedPopUpActive(const std::string& alias) {
    PopUp* m = local();
    if (!m) {
        Trace::LogError("PopUp: No hay local!, error gordo...");
        return false;
    }
    // The first entry with the alias decides, and a destroyed pop-up counts as not active.
    for (auto& [a, p] : m->AdvancedPopUps)
        if (a == alias) return p && p->gameObject()->ActiveSelf();
    return false;  // not registered
}

void PopUp_Template::CloseAllAdvancedPopUps(bool) {
    PopUp* m = local();
    if (!m) return;
    // Iterates over a copy, because ClosePopUp is virtual and its code might change the manager's
    // list.
    auto list = m->AdvancedPopUps;
    for (auto& [alias, p] : list)
        if (p && p->gameObject()->ActiveSelf()) p->ClosePopUp();
}

// Closes every open advanced pop-up that allows it on one press, not just the topmost.
void PopUp_Template::CloseAllAdvancedPopUps_AndroidBack(bool) {
    auto list = AdvancedPopUps;
    for (auto& [alias, p] : list)
        if (p && p->gameObject()->ActiveSelf() && p->AndroidBackClosable) p->ClosePopUp();
}

void PopUp_Template::OnEnable() {
    // A second OnEnable without an OnDisable between them must not add a second listener.
    if (backToken_) return;
    engine::Weak<PopUp_Template> self(this);
    backToken_ = BackKey::OnPress.Add([self](bool showing) {
        if (PopUp_Template* m = self.Get()) m->CloseAllAdvancedPopUps_AndroidBack(showing);
    });
}

void PopUp_Template::OnDisable() {
    if (backToken_) BackKey::OnPress.Remove(backToken_);
    backToken_ = {};
}

// ---- module --------------------------------------------------------------------------

void PopUpInitializer::Initialize(VelmorInitParameters parameters) {
    PopUp_Template::Initialize(parameters.Callback);
}

// The reset comes first, so nothing from an earlier run remains, and the templates are registered
// before the initializer that will load them is attached.
void RegisterPopUpModules() {
    PopUp_Template::ResetStaticState();
    RegisterPopUpTemplates();
    PopUpInitializer::AttachToInitialization();
}
