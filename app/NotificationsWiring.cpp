#include "app/NotificationsWiring.h"

#include "engine/Engine.h"
#include "platform/notifications/LocalNotifications.h"
#include "progression/notifications/NotificationController.h"

void WireNotifications() {
    using namespace platform::notifications;
    const bool windowed = !engine::Engine::Current().Headless();
    LocalNotifications::ResetStaticState();
    LocalNotifications::UseDelivery(ChooseDelivery(windowed));
    VelmorNotifications::RegisterNotificationsModules();
}
