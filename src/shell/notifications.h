// Desktop notifications through org.freedesktop.Notifications. Fire and forget: without a
// notification daemon (or a session bus) nothing happens.
#pragma once

#include <string_view>

namespace brevolin {

void send_desktop_notification(std::string_view title, std::string_view body);

// Whether a notification daemon runs on the session bus, or the bus can start one.
bool desktop_notifications_available();

}  // namespace brevolin
