#include "platform/memory_return.h"

#include <malloc.h>

namespace brevolin {

void give_large_blocks_back_at_free() {
  // Setting the bound at all keeps it where it is: the allocator no longer moves it.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
}

}  // namespace brevolin
