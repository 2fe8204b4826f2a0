// The product's web site and support address, set at build time.
#pragma once

#include <string_view>

#ifndef BREVOLIN_WEBSITE
#define BREVOLIN_WEBSITE "https://brevolin.app"
#endif
#ifndef BREVOLIN_SUPPORT_EMAIL
#define BREVOLIN_SUPPORT_EMAIL "support@brevolin.app"
#endif

namespace brevolin {

inline constexpr std::string_view kWebsiteAddress = BREVOLIN_WEBSITE;
inline constexpr std::string_view kSupportAddress = BREVOLIN_SUPPORT_EMAIL;

}  // namespace brevolin
