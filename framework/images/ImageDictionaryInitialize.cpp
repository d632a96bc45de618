/*
 * Loads the settings asset through the loader passed in, installs the parsed dictionary and then
 * runs the callback.
 */
#include "framework/images/ImageDictionaryInitialize.h"

#include "framework/Trace.h"
#include "framework/images/ImageDictionary.h"

void ImageDictionaryInitialize::Initialize(VelmorInitParameters p) {
    if (!p.ScriptableObjectLoaderHelper) return;
    p.ScriptableObjectLoaderHelper(
        ImageDictionary::prefsPathFromResources, [cb = p.Callback](SettingsAsset asset) {
            std::shared_ptr<ImageDictionary> dictionary;
            if (asset) {
                try {
                    dictionary = ImageDictionary::FromJson(nlohmann::json::parse(asset->dump()));
                } catch (const std::exception& e) {
                    Trace::LogError(std::string("ImageDictionary: ") + e.what());
                }
            }
            // Reached after a missing or malformed asset too: null is installed, so the next
            // instance() call tries the resource itself, and the callback still runs.
            ImageDictionary::SetSingletonInstanceTo(dictionary);
            if (cb) cb();
        });
}

void RegisterImageDictionaryModules() {
    ImageDictionaryInitialize::AttachToInitialization();
}
