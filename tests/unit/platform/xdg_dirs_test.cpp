/*
 * Checks xdg_data_dirs and xdg_config_dirs, each of which pairs a home entry with a list of system
 * entries taken from the XDG variables. When a variable is unset or unusable, defaults built from
 * the Roots home and etc paths are used instead. XdgEnv clears the four variables for the test and
 * restores them when it is destroyed, so the expected lists do not depend on the environment the
 * tests run in.
 */
#include "platform/xdg_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace brevolin {
namespace {

// Sets the variables for one test and puts them back after it.
class XdgEnv {
 public:
  XdgEnv() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      // An unset variable is saved as nullopt, so the destructor unsets it again instead of
      // setting it to an empty string.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  ~XdgEnv() {
    for (const auto& [name, value] : saved_)
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
  }

 private:
  static constexpr const char* kNames[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
                                           "XDG_CONFIG_DIRS"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(XdgDirs, VariablesThenTheDefaults) {
  XdgEnv env;
  Roots roots;
  roots.home = "/home/u";
  roots.etc = "/fixture/etc";
  EXPECT_EQ(xdg_data_dirs(roots).all(),
            (std::vector<std::string>{"/home/u/.local/share", "/usr/local/share", "/usr/share"}));
  EXPECT_EQ(xdg_config_dirs(roots).all(),
            (std::vector<std::string>{"/home/u/.config", "/fixture/etc/xdg"}));

  // Relative entries do not count; an empty list means the default.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  setenv("XDG_CONFIG_DIRS", "/etc:relative:/usr/share:", 1);
  setenv("XDG_DATA_HOME", "/data", 1);
  // An empty XDG_DATA_DIRS gives the default system list.
  setenv("XDG_DATA_DIRS", "", 1);
  EXPECT_EQ(xdg_config_dirs(roots).all(),
            (std::vector<std::string>{"/home/u/.config", "/etc", "/usr/share"}));
  EXPECT_EQ(xdg_data_dirs(roots).all(),
            (std::vector<std::string>{"/data", "/usr/local/share", "/usr/share"}));

  roots.home.clear();
  unsetenv("XDG_DATA_HOME");
  // With no home and no XDG_DATA_HOME, the home entry is empty rather than a path under the
  // filesystem root.
  EXPECT_EQ(xdg_data_dirs(roots).home, "");
}

}  // namespace
}  // namespace brevolin
