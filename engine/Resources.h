#pragma once

// Resources loaded by name from the resources folder: settings assets (JSON), text and object
// templates built by code.
//
//   std::optional<nlohmann::json> s = engine::Resources::LoadJson("PopUpSettings");
//   std::optional<std::string> csv = engine::Resources::LoadText("Localization/Template");
//   engine::Resources::RegisterTemplate("PopUpPrefabs/PopUpObject", [](engine::GameObject* root) {
//       root->AddComponent<PopUpObject>();
//   });
//   engine::GameObject* prefab = engine::Resources::LoadTemplate("PopUpPrefabs\\PopUpObject");
//   engine::Instantiate(prefab, canvas);
//
// A name is a relative path without extension; '\' counts as '/'. It is looked up as
// <root>/<name>.<ext> and then <root>/<Module>/<name>.<ext> for each module folder in name
// order, with ext json, txt, csv, bytes (a name that already has its extension is tried as is
// first). Names that are absolute or climb out with ".." are refused. A missing or broken
// resource is an error in the log and an empty answer. Asynchronous loads complete on a later
// frame, on the main thread.

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Task.h"

namespace engine {

class GameObject;

class Resources {
  public:
    static std::filesystem::path Root();
    static void SetRoot(std::filesystem::path root);

    // The file a name resolves to, if any.
    static std::optional<std::filesystem::path> Locate(std::string_view name);
    static std::optional<std::string> LoadText(std::string_view name);
    static std::optional<nlohmann::json> LoadJson(std::string_view name);
    // A settings asset read into T through nlohmann's from_json; empty on a missing file or
    // fields that do not fit (logged).
    template <class T>
    static std::optional<T> LoadSettings(std::string_view name) {
        auto json = LoadJson(name);
        if (!json) return std::nullopt;
        try {
            return json->get<T>();
        } catch (const std::exception& e) {
            ReportBadSettings(name, e.what());
            return std::nullopt;
        }
    }

    static Task<std::optional<std::string>> LoadTextAsync(std::string_view name);
    static Task<std::optional<nlohmann::json>> LoadJsonAsync(std::string_view name);

    using TemplateBuilder = std::function<void(GameObject* root)>;
    // The builder fills a root object named after the last part of the name.
    static void RegisterTemplate(std::string name, TemplateBuilder builder);
    // The template object (built once, kept outside every loaded scene, never active or
    // updated): clone it with Instantiate. Null when no template has that name.
    static GameObject* LoadTemplate(std::string_view name);
    static Task<GameObject*> LoadTemplateAsync(std::string_view name);

    // Engine use: forgets templates (the engine destroys their objects).
    static void ResetTemplates();

  private:
    static void ReportBadSettings(std::string_view name, const char* what);
};

}  // namespace engine
