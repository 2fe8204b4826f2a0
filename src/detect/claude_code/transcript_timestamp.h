// The transcripts' ISO-8601 timestamps, read as UTC milliseconds since the epoch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevolin {

// The bytes [from, to) of text as a signed decimal ("+"/"-" then digits only); none for anything
// else, an empty range, or a range outside the text.
std::optional<std::int64_t> parse_int_range(std::string_view text, std::size_t from,
                                            std::size_t to);

// "YYYY-MM-DDTHH:MM:SS[.mmm…]" with any suffix ignored; none for other shapes or a time before
// 1970. Out-of-range fields roll over into the day and second arithmetic.
std::optional<std::uint64_t> parse_transcript_timestamp(std::string_view text);

}  // namespace brevolin
