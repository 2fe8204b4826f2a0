// MATE's panel settings for the panel that holds the status bar: whether it is set to a colour of
// its own, followed as they change.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

namespace brevolin {

class MatePanelSettings {
 public:
  // `applet`: a part of the applet's id that holds the status bar ("NotificationArea",
  // "IndicatorApplet"); `changed` runs when the colour of its panel may have changed. Reads
  // through `backend` (none: the session's settings).
  MatePanelSettings(std::string applet, std::function<void()> changed,
                    GSettingsBackend* backend = nullptr);
  ~MatePanelSettings();
  MatePanelSettings(const MatePanelSettings&) = delete;
  MatePanelSettings& operator=(const MatePanelSettings&) = delete;

  // Whether the panel's own colour is dark, where its background is set to a colour; none where
  // it wears its theme (or a picture), or MATE's panel settings are not there. A translucent
  // colour counts over black, as an uncomposited screen shows it.
  std::optional<bool> own_colour_dark();

 private:
  // The panel that holds the applet, else the first; empty when none is known.
  std::string toplevel_id() const;
  GSettings* make(const char* schema, const std::string& path) const;
  void watch(GSettings*& settings, const char* schema, const std::string& path);

  std::string applet_;
  std::function<void()> changed_;
  GSettingsBackend* backend_ = nullptr;
  GSettingsSchemaSource* schemas_ = nullptr;
  GSettings* general_ = nullptr;     // the lists of panels and their objects
  GSettings* background_ = nullptr;  // the background of the panel found last
  std::string background_of_;        // its panel's id
};

}  // namespace brevolin
