// Opening and reading files that belong to other programs (agent registries, transcripts, a
// repository's HEAD) without letting a FIFO, a device or a huge file stall the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "util/unique_fd.h"

namespace brevolin {

// Opens path read-only, close-on-exec, without blocking on FIFOs; only a regular file gives a
// handle. error is the errno (EINVAL for a file that is not regular).
UniqueFd open_regular_file(const std::string& path, int& error);

struct FileRead {
  bool ok = false;
  int error = 0;  // errno when !ok; EFBIG when the file is longer than the cap
  std::string bytes;
};

// The whole of a regular file of at most max_bytes bytes.
FileRead read_regular_file(const std::string& path, std::size_t max_bytes);

// The size of what is at path, links followed; none when it can't be looked at.
std::optional<std::uint64_t> file_size(const std::string& path);
bool path_exists(const std::string& path);

// Up to `size` bytes at `offset` of an open file, an interrupted read retried; -1 on an error.
long long read_at(int fd, char* into, std::size_t size, std::uint64_t offset);

}  // namespace brevolin
