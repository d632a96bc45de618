/*
 * Turns parsed JSON into eight filled notification templates, tolerating faults inside a template
 * and refusing only a root that is not an object. Read fills a fresh set of settings through
 * ReadTemplate, which passes the members of one JSON object to Field and Text. Those two write
 * into a value that already holds its default, so skipping the write is how a default survives.
 * Complaints are appended to the caller's warnings list when there is one.
 */
#include "progression/notifications/NotificationSettings.h"

#include <utility>

namespace VelmorNotifications {

namespace {

using Json = nlohmann::ordered_json;

// The value is converted before it is assigned, so a failed conversion leaves `out` as it was. The
// JSON library converts between kinds of number without complaint: 2.7 read into an int gives 2
// and no warning, while null or a string gives a warning.
template <class T>
void Field(const Json& j, const char* key, T& out, const std::string& where, std::vector<std::string>* warnings) {
    if (!j.contains(key)) return;
    try {
        out = j.at(key).get<T>();
    } catch (const Json::exception&) {
        if (warnings) warnings->push_back(where + "." + key + " is not of the expected kind");
    }
}

void Text(const Json& j, const char* key, LocalizableString& out, const std::string& where,
          std::vector<std::string>* warnings) {
    if (!j.contains(key)) return;
    if (!j.at(key).is_string()) {
        if (warnings) warnings->push_back(where + "." + key + " is not a text");
        return;
    }
    out = LocalizableString(j.at(key).get<std::string>());
}

void ReadTemplate(const Json& json, const char* name, NotificationParameters& out,
                  std::vector<std::string>* warnings) {
    if (!json.contains(name)) {
        if (warnings) warnings->push_back(std::string(name) + " is missing");
        return;
    }
    const Json& j = json.at(name);
    if (!j.is_object()) {
        if (warnings) warnings->push_back(std::string(name) + " is not an object");
        return;
    }
    Text(j, "title", out.title, name, warnings);
    Text(j, "body", out.body, name, warnings);
    Field(j, "BadgeNumber", out.BadgeNumber, name, warnings);
    Field(j, "HoursToWait", out.HoursToWait, name, warnings);
    Field(j, "NotificationProfileName", out.NotificationProfileName, name, warnings);
    // Starts from the default, so a missing or mistyped value such as "URL" passes the range check
    // as 0. A 7 converts without trouble, is warned about and becomes 0, because the cast to the
    // enum would accept it unchecked.
    int type = static_cast<int>(out.BigImageType);
    Field(j, "BigImageType", type, name, warnings);
    if (type < 0 || type > 2) {
        if (warnings) warnings->push_back(std::string(name) + ".BigImageType " + std::to_string(type) + " is unknown");
        type = 0;
    }
    out.BigImageType = static_cast<BigImageTypeEnum>(type);
    Field(j, "BigImageURL", out.BigImageURL, name, warnings);
    if (j.contains("Buttons") && !j.at("Buttons").is_null()) {
        if (!j.at("Buttons").is_array()) {
            if (warnings) warnings->push_back(std::string(name) + ".Buttons is not a list");
            return;
        }
        for (const Json& b : j.at("Buttons")) {
            // Entries that are not objects are dropped without a warning; an object lacking either
            // key still becomes a button, with that field at its default.
            if (!b.is_object()) continue;
            NotificationButton button;
            Text(b, "buttonText", button.buttonText, std::string(name) + ".Buttons", warnings);
            Field(b, "buttonKey", button.buttonKey, std::string(name) + ".Buttons", warnings);
            out.Buttons.push_back(std::move(button));
        }
    }
}

}  // namespace

bool NotificationSettings::Read(const Json& json, NotificationSettings& out, std::string* error,
                                std::vector<std::string>* warnings) {
    if (!json.is_object()) {
        if (error) *error = "the notification settings are not an object";
        return false;
    }
    NotificationSettings s;
    ReadTemplate(json, "Notification_Boosters", s.Notification_Boosters, warnings);
    ReadTemplate(json, "Notification_SugarTimeAvailable", s.Notification_SugarTimeAvailable, warnings);
    ReadTemplate(json, "Notification_CurrentChallengeEnd", s.Notification_CurrentChallengeEnd, warnings);
    ReadTemplate(json, "Notification_NextChallengeStarts", s.Notification_NextChallengeStarts, warnings);
    ReadTemplate(json, "Notification_SpinsAvailable", s.Notification_SpinsAvailable, warnings);
    ReadTemplate(json, "Notification_NewSpin", s.Notification_NewSpin, warnings);
    ReadTemplate(json, "Notification_Generic", s.Notification_Generic, warnings);
    ReadTemplate(json, "Notification_Generic_2", s.Notification_Generic_2, warnings);
    // Moved over at the end, so a failed read leaves the caller's object untouched and a good one
    // replaces all eight templates, including those the JSON omits.
    out = std::move(s);
    return true;
}

}  // namespace VelmorNotifications
