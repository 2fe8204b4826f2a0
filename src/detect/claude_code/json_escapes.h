// Checking the escape sequences of a JSON text in bulk.
#pragma once

namespace brevolin {

// True when every backslash of [data, end) starts a valid JSON escape: one of \" \\ \/ \b \f \n
// \r \t, or \u with four hex digits, a high surrogate followed by a \u low surrogate and no low
// surrogate alone. Meant for a text whose structure is already checked: every backslash of a
// JSON text stands inside a string.
bool valid_json_escapes(const char* data, const char* end);
// The same without the instructions chosen at run time (what a CPU without AVX2 runs).
bool valid_json_escapes_portable(const char* data, const char* end);

}  // namespace brevolin
