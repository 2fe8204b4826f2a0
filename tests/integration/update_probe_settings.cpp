// The build settings of the update test's builds of the program: the test's key, plain http to
// the test's own server on 127.0.0.1 (its address from the environment, since its port is only
// known when the test runs), and an install prefix inside the build tree.
#include <cstdlib>
#include <string>

#include "update_test_key.h"
#include "util/build_settings.h"

namespace brevolin {

const BuildSettings& build_settings() {
  static const std::string endpoint = [] {
    const char* e = std::getenv("BREVOLIN_TEST_UPDATE_ENDPOINT");
    return std::string(e ? e : "");
  }();
  static const BuildSettings settings{BREVOLIN_PROBE_VERSION,
                                      BREVOLIN_PROBE_PREFIX,
                                      "example.test",
                                      endpoint,
                                      BREVOLIN_TEST_UPDATE_PUBKEY,
                                      true};
  return settings;
}

}  // namespace brevolin
