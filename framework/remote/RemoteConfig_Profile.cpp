/*
 * Keeps typed config models in slots and saves them as JSON. SetSetting picks a slot by the
 * model's remote key, whereas ToJson and FromJson use the slot's name. Both conversions run the
 * base class part first, then walk the slots.
 */
#include "framework/remote/RemoteConfig_Profile.h"

void RemoteConfig_Profile_Template::ToJson(nlohmann::ordered_json& j) const {
    Data<RemoteConfig_Profile>::ToJson(j);
    j["UpdatedFirstTime"] = UpdatedFirstTime;
}

void RemoteConfig_Profile_Template::FromJson(const nlohmann::ordered_json& j) {
    Data<RemoteConfig_Profile>::FromJson(j);
    JsonField(j, "UpdatedFirstTime", UpdatedFirstTime);
}

bool RemoteConfig_Profile::SetSetting(const std::shared_ptr<RemoteConfigModel>& model) {
    if (!model) return false;
    bool stored = false;
    const std::string key = model->key();
    VisitSlots([&](const char*, auto& slot) {
        using Model = typename std::decay_t<decltype(slot)>::element_type;
        // This return ends one visit, not the walk, so the flag makes later slots pass.
        if (stored || key != Model::RC_KEY) return;
        // A matching key with another model class leaves the slot untouched and the result false.
        if (auto typed = std::dynamic_pointer_cast<Model>(model)) {
            slot = typed;
            stored = true;
        }
    });
    return stored;
}

void RemoteConfig_Profile::ToJson(nlohmann::ordered_json& j) const {
    RemoteConfig_Profile_Template::ToJson(j);
    const_cast<RemoteConfig_Profile*>(this)->VisitSlots([&](const char* name, auto& slot) {
        if (slot)
            j[name] = rcjson::Write(*slot);
        else
            j[name] = nullptr;
    });
}

void RemoteConfig_Profile::FromJson(const nlohmann::ordered_json& j) {
    RemoteConfig_Profile_Template::FromJson(j);
    VisitSlots([&](const char* name, auto& slot) {
        using Model = typename std::decay_t<decltype(slot)>::element_type;
        const auto it = j.find(name);
        // An empty slot is saved as null, which lands here and keeps the current model.
        if (it == j.end() || !it->is_object()) return;
        // Reading into a new model leaves holders of the old pointer unaffected.
        auto model = std::make_shared<Model>();
        rcjson::Read(*it, *model);
        slot = std::move(model);
    });
}
