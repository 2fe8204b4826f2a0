// The app menu's handler: a few items act natively, the rest go to the main window's page.
#pragma once

#include <string_view>

namespace brevolin {

struct App;

void on_menu_event(App& app, std::string_view id);

}  // namespace brevolin
