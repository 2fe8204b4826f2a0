// Reading small kernel files whole. /proc and /sys files report a size of 0 or 4096 whatever
// they hold, so these read until end of file into a growing buffer, up to a cap.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace brevolin {

// The whole file, or none when it cannot be opened or read. Stops at cap bytes.
std::optional<std::string> read_small_file(const std::string& path, std::size_t cap);

// The same for a name relative to an open directory (a /proc/<pid> handle).
std::optional<std::string> read_file_at(int dirfd, const char* name, std::size_t cap);

// Reads into buf (cleared first) and reports success; lets a hot loop reuse one buffer.
bool read_file_at_into(int dirfd, const char* name, std::size_t cap, std::string& buf);

// For /proc files written in one piece (a pid's stat, status, io): one read into a buffer larger
// than the text is the whole file, which saves the read that would only see the end. Falls back
// to reading on when the buffer filled up.
bool read_record_at_into(int dirfd, const char* name, std::size_t cap, std::string& buf);

// readlink relative to dirfd; none on error or when the target does not fit in 4096 bytes.
std::optional<std::string> read_link_at(int dirfd, const char* name);

}  // namespace brevolin
