#pragma once

// The notifications' settings asset (resource "NotificatonSettings", resources/Notifications/):
// eight notification templates, each with a title and a body (localization keys in angle
// brackets or plain texts), a badge number, a delay in hours, the notification profile's name,
// an optional large image and buttons.
//
//   {
//     "Notification_Boosters": {"title": "<NOT_BOOSTERS_TITLE>", "body": "<NOT_BOOSTERS_BODY>",
//                               "BadgeNumber": -1, "HoursToWait": 2, "NotificationProfileName": "default",
//                               "BigImageType": 1, "BigImageURL": "Banner_Boosters.png",
//                               "Buttons": [{"buttonText": "<NOT_BUTTON_PLAY>", "buttonKey": "play"}]},
//     ...
//   }
//
//   NotificationSettings s;
//   std::string error;
//   if (!NotificationSettings::Read(json, s, &error)) { /* not a settings asset */ }

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ui/localization/LocalizableString.h"

namespace VelmorNotifications {

enum class BigImageTypeEnum { None = 0, StreamingAssets = 1, URL = 2 };

struct NotificationButton {
    LocalizableString buttonText;
    std::string buttonKey;
};

struct NotificationParameters {
    LocalizableString title;
    LocalizableString body;
    int BadgeNumber = -1;
    int HoursToWait = 2;
    std::string NotificationProfileName = "default";
    BigImageTypeEnum BigImageType = BigImageTypeEnum::None;
    std::string BigImageURL;
    std::vector<NotificationButton> Buttons;
};

class NotificationSettings {
  public:
    static constexpr const char* folder = "Assets/VelmorPlugins/Notifications/Resources";
    static constexpr const char* fileName = "NotificatonSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    NotificationParameters Notification_Boosters;
    NotificationParameters Notification_SugarTimeAvailable;
    NotificationParameters Notification_CurrentChallengeEnd;
    NotificationParameters Notification_NextChallengeStarts;
    NotificationParameters Notification_SpinsAvailable;
    NotificationParameters Notification_NewSpin;
    NotificationParameters Notification_Generic;
    NotificationParameters Notification_Generic_2;

    // Reads the asset. Not an object: false (and `error`). A template that is missing keeps
    // the defaults; a field of the wrong type is left at its default with a line in `warnings`.
    static bool Read(const nlohmann::ordered_json& json, NotificationSettings& out,
                     std::string* error = nullptr, std::vector<std::string>* warnings = nullptr);
};

}  // namespace VelmorNotifications
