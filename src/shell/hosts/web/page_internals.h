// The script the web host places in every page it serves: it tells the page that it runs over
// the loopback bridge and where the bridge is. It is constant, so the page's policy admits it by
// its hash and no other inline script runs.
//
//   window.__BREVOLIN_INTERNALS__ = {transport: "http", invokePath, eventsPath, tokenHeader}
//
// The token is not in it: the page takes it from its URL fragment (#token=…).
#pragma once

#include <string>
#include <string_view>

namespace brevolin {

std::string_view page_internals_script();

// The HTML with the internals script placed at the start of its head.
std::string inject_page_internals(std::string_view html);

}  // namespace brevolin
