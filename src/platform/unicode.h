// The character classes of the Unicode tables the system carries.
#pragma once

namespace brevolin {

// Whether a code point is a letter, a combining mark or a number of any script.
bool is_letter_mark_or_number(char32_t cp);

}  // namespace brevolin
