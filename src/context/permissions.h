// Which of the shell's built-in commands the pages may call. Both windows get the same grants;
// the program's own commands are not in this table and are open to both.
#pragma once

#include <optional>
#include <string_view>

namespace brevolin {

// A call of a built-in command ("plugin:window|start_dragging") is allowed when the name is in
// the table, the call comes from one of our own pages, from the window `main` or `window`, and,
// for the opener's open_url, the URL is in the opener's scope.
bool builtin_command_allowed(std::string_view command, std::string_view window_label, bool own_page,
                             std::optional<std::string_view> url = std::nullopt);

// The number of commands in the resolved table.
std::size_t builtin_command_count();

// The opener's URL scope: mailto:, tel:, http: and https: URLs.
bool opener_url_in_scope(std::string_view url);

}  // namespace brevolin
