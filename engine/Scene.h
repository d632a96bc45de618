#pragma once

// Scenes: registered by name, built by code, loaded single or additive.
//
//   engine::SceneManager::RegisterScene("Menu", [](engine::Scene& scene) {
//       auto* canvas = engine::GameObject::Create("Canvas");   // goes into the scene being built
//       canvas->AddComponent<MenuController>();
//   });
//   engine::SceneManager::LoadScene("Menu");                   // single: other scenes unload
//   auto op = engine::SceneManager::LoadSceneAsync("Game", engine::LoadSceneMode::Single);
//   op->SetAllowSceneActivation(false);    // progress stops at 0.9 until allowed
//   ...
//   op->SetAllowSceneActivation(true);     // activates at the next scene step
//
// Objects of a scene get no lifecycle calls until the scene is activated; a builder may add
// components freely. A synchronous load requested outside a frame happens at once; inside a
// frame it happens at the frame's scene step (after deferred destroys). An asynchronous load
// takes at least two frames: progress 0.5 after the first scene step, 0.9 once built (the
// builder runs then), 1 when activated. Loads activate in the order they were requested.
//
// Single mode destroys every loaded scene (OnDisable, OnDestroy; unloaded notifications),
// then activates the new scene (Awake, OnEnable), makes it the active scene (active-scene
// notification) and sends the loaded notification. The persistent scene ("DontDestroyOnLoad")
// is never unloaded.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Routine.h"

namespace engine {

class GameObject;

class Scene {
  public:
    ~Scene();
    const std::string& Name() const { return name_; }
    // Registration order of the scene's builder; -1 for the persistent and first scenes.
    int BuildIndex() const { return buildIndex_; }
    int Handle() const { return handle_; }
    // Activated and not being unloaded.
    bool IsLoaded() const { return activated_ && !unloading_; }
    std::vector<GameObject*> GetRootGameObjects() const;
    std::size_t RootCount() const { return roots_.size(); }

  private:
    friend class GameObject;
    friend class SceneManager;
    friend struct SceneOps;
    Scene(std::string name, int buildIndex, int handle);

    std::string name_;
    int buildIndex_;
    int handle_;
    bool activated_ = false;
    bool unloading_ = false;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

enum class LoadSceneMode { Single, Additive };

// Progress of a scene load or unload.
class AsyncOperation {
  public:
    float Progress() const { return progress_; }
    bool IsDone() const { return done_; }
    bool AllowSceneActivation() const { return allowActivation_; }
    void SetAllowSceneActivation(bool allow) { allowActivation_ = allow; }
    // Runs fn when the operation is done (at once if it already is).
    void OnCompleted(std::function<void(AsyncOperation&)> fn);

  private:
    friend class SceneManager;
    friend struct SceneOps;
    void Complete();

    float progress_ = 0;
    bool done_ = false;
    bool allowActivation_ = true;
    std::vector<std::function<void(AsyncOperation&)>> completed_;
};

// In a routine: resumes once the operation is done.
//   co_await engine::WaitForAsync(engine::SceneManager::LoadSceneAsync("Game"));
inline detail::WaitAwaiter WaitForAsync(std::shared_ptr<AsyncOperation> op) {
    return WaitUntil([op] { return !op || op->IsDone(); });
}

class SceneManager {
  public:
    using Builder = std::function<void(Scene&)>;
    using ActiveSceneChanged = std::function<void(const std::string& previous, Scene& next)>;
    using SceneLoaded = std::function<void(Scene&, LoadSceneMode)>;
    using SceneUnloaded = std::function<void(const std::string& name)>;

    // Registers (or replaces) the builder of a scene; the build index is the order of first
    // registration.
    static void RegisterScene(std::string name, Builder builder);
    static bool IsRegistered(std::string_view name);
    static std::string NameOfBuildIndex(int buildIndex);

    // False (and an error in the log) for an unregistered scene.
    static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    static bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Null (and an error in the log) for an unregistered scene.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(
        std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Unloads at the next scene step. Null when the scene is not loaded, is the persistent
    // scene or is the only loaded scene.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view name);

    static Scene* GetActiveScene();
    // False when the scene is not loaded.
    static bool SetActiveScene(Scene* scene);
    // Loaded scenes (the persistent scene excluded), in load order.
    static int SceneCount();
    static Scene* GetSceneAt(int index);
    static Scene* GetSceneByName(std::string_view name);
    static Scene& PersistentScene();
    // Holds templates loaded by name: never activated, never updated.
    static Scene& TemplateScene();
    // Where parentless new objects go: the scene being built, else the active scene.
    static Scene* CreationScene();

    static int AddActiveSceneChangedListener(ActiveSceneChanged fn);
    static int AddSceneLoadedListener(SceneLoaded fn);
    static int AddSceneUnloadedListener(SceneUnloaded fn);
    static void RemoveListener(int id);

    // Engine use: applies pending loads and unloads (the frame's scene step).
    static void Step();
    static bool HasPendingWork();
    static void Init();
    static void Shutdown();
};

}  // namespace engine
