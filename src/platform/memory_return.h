// How the program's allocator gives memory back to the system.
#pragma once

#include <cstddef>

namespace brevolin {

// Every block of `kOwnMappingBytes` or more gets a mapping of its own, unmapped when it is
// freed. The allocator otherwise raises that bound to the largest such block freed so far (up to
// 32 MB): a table read, an answer or a page file of a few hundred KB to a few MB, freed once, then
// makes every later block of that size come from the heaps, where it is kept and splits the free
// space, a little more in each thread's heap, and a program that runs for days grows by megabytes
// an hour. Call before any thread starts.
inline constexpr std::size_t kOwnMappingBytes = 128 * 1024;
void give_large_blocks_back_at_free();

}  // namespace brevolin
