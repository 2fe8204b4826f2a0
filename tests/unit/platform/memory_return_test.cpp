#include "platform/memory_return.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace brevolin {
namespace {

// Bytes the allocator holds in mappings of their own, one per block.
std::size_t own_mappings() { return mallinfo2().hblkhd; }

// A block the compiler cannot leave out.
void* touched(std::size_t bytes) {
  void* p = std::malloc(bytes);
  std::memset(p, 1, bytes);
  static_cast<volatile char*>(p)[bytes - 1] = 2;
  return p;
}

// Once a block of several MB has been freed, blocks of a few hundred KB to a MB still get
// mappings of their own, given back when they are freed, instead of staying in the heap.
TEST(MemoryReturn, LargeBlocksGoBackToTheSystemAfterALargerOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for the system's";
#endif
  give_large_blocks_back_at_free();
  std::free(touched(8u << 20));
  for (std::size_t bytes : {kOwnMappingBytes, std::size_t{300} << 10, std::size_t{4} << 20}) {
    const std::size_t before = own_mappings();
    void* block = touched(bytes);
    EXPECT_GE(own_mappings(), before + bytes) << bytes << " bytes";
    std::free(block);
    EXPECT_EQ(own_mappings(), before) << bytes << " bytes";
  }
}

}  // namespace
}  // namespace brevolin
