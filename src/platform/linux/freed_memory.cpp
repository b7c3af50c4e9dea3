#include "platform/freed_memory.h"

#include <malloc.h>

namespace vellumine::platform {

namespace {

// Blocks from this size on come straight from the system and go back to it when freed.
constexpr int kOwnMappingBytes = 1 << 20;
// A heap whose free top grows past this gives it back.
constexpr int kKeptTopBytes = 4 << 20;

} // namespace

void keepFreedMemorySmall()
{
    // Fixed values also stop the allocator from raising them by itself.
    ::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    ::mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
}

void returnFreedMemory()
{
    ::malloc_trim(0);
}

} // namespace vellumine::platform
