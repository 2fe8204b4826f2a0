#include "util/build_settings.h"

// The CMake project version is the one source of the version; a build without it is broken.
#ifndef BREVOLIN_APP_VERSION
#error "BREVOLIN_APP_VERSION must come from the build"
#endif
#ifndef BREVOLIN_INSTALL_PREFIX
#define BREVOLIN_INSTALL_PREFIX "/usr/local"
#endif
#ifndef BREVOLIN_UPDATE_HOST
#define BREVOLIN_UPDATE_HOST "brevolin.app"
#endif
#ifndef BREVOLIN_UPDATE_ENDPOINT
#define BREVOLIN_UPDATE_ENDPOINT "https://" BREVOLIN_UPDATE_HOST "/updates/latest.json"
#endif
#ifndef BREVOLIN_UPDATE_PUBKEY
#define BREVOLIN_UPDATE_PUBKEY ""
#endif
#ifndef BREVOLIN_UPDATE_ALLOW_LOOPBACK_HTTP
#define BREVOLIN_UPDATE_ALLOW_LOOPBACK_HTTP 0
#endif

namespace brevolin {

const BuildSettings& build_settings() {
  static const BuildSettings settings{
      BREVOLIN_APP_VERSION,     BREVOLIN_INSTALL_PREFIX, BREVOLIN_UPDATE_HOST,
      BREVOLIN_UPDATE_ENDPOINT, BREVOLIN_UPDATE_PUBKEY,  BREVOLIN_UPDATE_ALLOW_LOOPBACK_HTTP != 0};
  return settings;
}

}  // namespace brevolin
