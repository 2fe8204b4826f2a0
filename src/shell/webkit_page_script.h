// The desktop host's side of the page bridge, as text: the internals object placed in each page
// before its scripts run, the script that delivers an event, and the answer to a command.
//
//   window.__BREVOLIN_INTERNALS__ = {transport: "webkit", label, invoke, listen, unlisten}
//
// `invoke` posts "<name>\n<JSON of the arguments>" to the script message handler and resolves
// with the envelope {ok, value} or {ok, error} that the host answers as JSON text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

inline constexpr std::string_view kPageMessageHandler = "brevolin";

std::string webkit_internals_script(std::string_view label);

// `payload` is JSON text made by the JSON writer; it is placed in the script as a literal.
std::string webkit_event_script(std::string_view event, std::string_view payload);

// {"ok":true,"value":…} with `body` as the value's JSON text, or {"ok":false,"error":"…"}.
std::string webkit_envelope(bool ok, std::string_view body);

struct PageMessage {
  std::string command;
  std::string args;  // JSON text of the argument object
};

// None for a message that is not a command name, a newline and an argument text.
std::optional<PageMessage> parse_page_message(std::string_view text);

}  // namespace brevolin
