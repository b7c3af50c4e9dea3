#include "platform/freed_memory.h"

#include <malloc.h>

namespace vellumine::platform {

void returnFreedMemory()
{
    ::malloc_trim(0);
}

} // namespace vellumine::platform
