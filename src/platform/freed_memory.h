#pragma once

namespace vellumine::platform {

// Keeps what the allocator holds on to after large blocks are freed small. By default it raises
// its own thresholds after every large block, and then each thread's heap keeps up to twice the
// largest block freed so far (a copied text of megabytes) for good. Call once, first thing.
void keepFreedMemorySmall();

// Gives the memory the process has freed back to the system. The allocator keeps freed blocks for
// later use, so after a text of megabytes has come and gone the process would stay that much larger.
void returnFreedMemory();

} // namespace vellumine::platform
