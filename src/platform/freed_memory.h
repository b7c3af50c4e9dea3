#pragma once

namespace vellumine::platform {

// Gives the memory the process has freed back to the system. The allocator keeps freed blocks for
// later use, so after a text of megabytes has come and gone the process would stay that much larger.
void returnFreedMemory();

} // namespace vellumine::platform
