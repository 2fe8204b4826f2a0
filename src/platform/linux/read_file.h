// Reading small kernel and data files whole, up to a cap (util/files.h holds the reading loop).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace brevolin {

// The whole file, or none when it cannot be opened or read. Stops at cap bytes.
// Sysfs attributes answer EIO or ENODATA when the device has no value right now; that is the
// same as absent here.
std::optional<std::string> read_small_file(const std::string& path, std::size_t cap = 4u << 20);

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
