#pragma once
// Toasts (module "Toast"): short messages over the screen that leave by themselves after
// 3 s of real time, also while the game clock is stopped.
//
//   Toast::ShowToast(Localization::Translate("<NO_INTERNET>"));   // the "Default" toast
//   Toast::ShowToast(text, "Default_Ads");                         // above an ad banner
//
// A unique template has one toast: a new text replaces the shown one and restarts its time.
// Texts wider than the strip break at spaces only; a word wider than a line keeps a line
// of its own.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "framework/VelmorInitializer.h"

namespace engine {
class GameObject;
}

struct ToastPrefab {
    std::string Alias = "New Prefab";
    std::string PrefabName;
    engine::GameObject* Prefab = nullptr;
    int ToastToInitialize = 2;
    bool Unique = false;
    bool IsDefault = false;

    ToastPrefab() = default;
    // The default entry: "Default", the template "ToastDefaultPrefab", 2 toasts, unique.
    explicit ToastPrefab(bool isDefault);
};

class ToastSettings {
  public:
    static constexpr const char* folder = "Assets/VelmorPlugins/Toasts/Resources/ToastSettings";
    static constexpr const char* fileName = "ToastSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    std::optional<std::vector<ToastPrefab>> Prefabs{std::vector<ToastPrefab>{}};

    ToastPrefab* GetPrefab(const std::string& alias);
    std::vector<std::string> GetAllPrefabAlias() const;
    bool IsDefaultInPrefabs() const;
    void CheckDoubleNames_Prefabs();
    std::string CheckPrefabName(int index, const std::string& newName) const;
    static std::string RemoveNumbers(const std::string& s);
    // Throws on a malformed asset.
    static ToastSettings FromJson(const nlohmann::json& j);
};

class ToastObject : public engine::ComponentT<ToastObject> {
  public:
    engine::Weak<engine::GameObject> MainPanel;
    engine::Weak<engine::Label> MainText;
    engine::Weak<engine::HorizontalLayoutGroup> HorizontalLayout;
    float MaxDuration = 3;  // <= 0: until skipped
    engine::Weak<engine::Animator> animator;
    std::string AnimControlBool = "active";
    std::string AnimShownState = "Shown";
    bool OldCalculations = false;
    std::function<void()> OnFinished;

    bool InUse() const { return MainPanel && MainPanel->ActiveSelf(); }
    void Show(const std::string& text);
    void Renew(const std::string& text);
    void Skip();
    void CloseToast();
    void AnimationFinished() { CloseToast(); }
    bool waiting() const { return _waiting; }

    // Line breaks at spaces for a line width, measured with the glyph advances of a font.
    static std::string BreakMeasured(const std::string& text, float lineWidth, const std::string& font,
                                     int size, int style);

    void DumpState(nlohmann::json& out) const override;
    ToastObject() = default;
    ToastObject(const ToastObject& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void changeText(const std::string& text);
    void changeTextMethod2(const std::string& text);
    void WordByWord(const std::string& text);
    bool WordStep();
    void StartTimedClose();

    engine::Weak<engine::CanvasScaler> scaler;
    float screenWidth = 0;
    std::string oldText;
    std::vector<std::string> Divided;
    bool first = true;
    std::string lastWord;
    engine::Weak<engine::RectTransform> rt;
    float _timer = 0;
    bool _waiting = false;
    bool lineStart_ = false, addedAtLineStart_ = false;
};

class Toast : public engine::ComponentT<Toast> {
  public:
    static inline std::shared_ptr<ToastSettings> Settings;
    static inline engine::Weak<engine::GameObject> PoolGameObject;
    static inline std::optional<std::map<std::string, std::vector<engine::Weak<ToastObject>>>> PrefabsPool;
    static inline std::optional<std::map<std::string, int>> AmountOfPrefabs;
    static inline bool initializated = false;

    static void ShowToast(const std::string& toastText);
    static void ShowToast(const std::string& toastText, const std::string& alias);
    // Without settings: makes the pool, loads "ToastSettings/ToastSettings", builds the pools.
    static void Initialize(std::shared_ptr<ToastSettings> settings);
    static ToastObject* GetFreePrefab(const std::string& alias);
    static std::vector<engine::Weak<ToastObject>>* GetConfigPool(const std::string& alias);
    void LoadSettings(std::function<void(std::shared_ptr<ToastSettings>)> receiver);

    static void ResetStaticState();

  private:
    static void Initialize_Pools();
    static ToastObject* SpawnASinglePrefab(const ToastPrefab& entry);
};

class ToastInitializer : public VelmorInitializerT<ToastInitializer> {
  public:
    static constexpr const char* Name = "Toast";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_TST";
    static std::vector<std::string> Dependencies() { return {}; }
    void Initialize(VelmorInitParameters parameters) override;
};

// The toast templates ("ToastDefaultPrefab", "ToastAdsPrefab").
void RegisterToastTemplates();
void RegisterToastModules();
