// The desktop host's side of the page bridge, as text: the internals object placed in each page
// before its scripts run, the script that delivers an event, and the script that delivers the
// answer to a command.
//
//   window.__BREVOLIN_INTERNALS__ = {transport: "webkit", label, invoke, listen, unlisten}
//
// `invoke` posts "<call id>\n<name>\n<JSON of the arguments>" to the script message handler and
// resolves with the envelope {ok, value} or {ok, error} that the host later hands back, as JSON
// text, to the page's answer entry point under that call id. The answer travels as a script, like
// an event: no script value is made outside the page for it.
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

// Hands `envelope` (JSON text) to the page's call `call_id`; both travel as string literals.
std::string webkit_answer_script(std::string_view call_id, std::string_view envelope);

struct PageMessage {
  std::string call_id;
  std::string command;  // empty when the rest is not a name, a newline and an argument text
  std::string args;     // JSON text of the argument object
};

// None for a message without a call id (a line of 1 to 64 letters, digits, '-' or '_').
std::optional<PageMessage> parse_page_message(std::string_view text);

}  // namespace brevolin
