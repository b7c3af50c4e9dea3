#pragma once

#include <sys/types.h>

#include <string>

namespace vellumine::platform {

// A lock on a file that the system lets go of when the process holding it ends, however it ends.
// Whatever the file holds (nothing, a crash's half-written bytes), a lock that no live process
// holds is free to take. Each InstanceLock is its own holder, also within one process. The holder
// removes the file when it lets go; one left by a crash stays until the next holder's release.
// The lock of an older version, which held the same file with flock(2), is seen as held.
class InstanceLock {
public:
    explicit InstanceLock(std::string path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    enum class Attempt {
        Taken,         // this object holds the lock now
        HeldElsewhere, // a live holder has it
        Unavailable,   // the file cannot be opened or locked; see error()
    };
    // Does not wait. Once taken, the file is rewritten to hold this process's id.
    Attempt tryTake();

    // The process id the holder wrote into the file; 0 when the lock is free or the id cannot be read.
    pid_t holder() const;

    // Removes the file and lets go of the lock.
    void release();

    bool held() const { return held_; }
    const std::string &path() const { return path_; }
    // Why the last attempt found the lock unavailable.
    const std::string &error() const { return error_; }

private:
    bool open();
    void closeFile();
    // Whether the open file is still the one the path names.
    bool stillAtPath() const;

    std::string path_;
    int fd_ = -1;
    bool held_ = false;
    std::string error_;
};

} // namespace vellumine::platform
