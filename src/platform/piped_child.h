#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::platform {

// The children that are running, so that they can all be ended when the program ends. Each child
// leads a process group of its own, so what it started in the background ends with it.
class ChildRegistry {
public:
    ChildRegistry();
    ~ChildRegistry();
    ChildRegistry(const ChildRegistry &) = delete;
    ChildRegistry &operator=(const ChildRegistry &) = delete;

    // Asks every registered child's group to end (SIGTERM); a child registered from now on is killed.
    void terminateAll();
    // Kills every registered child's group and every child registered from now on, and ends the
    // exchanges still waiting on an output that something outside the groups holds open.
    void killAll();
    std::size_t running() const;
    // True once killAll has begun: a child that died of SIGKILL since was killed by it.
    bool killedAll() const;

private:
    friend class PipedChild;
    // False when the registry is ending: the caller must kill the child itself.
    bool add(pid_t pid);
    void remove(pid_t pid);
    void signalAll(int signal);
    // Readable once killAll has run.
    int killedFd() const { return killed_[0]; }

    mutable std::mutex mutex_;
    std::set<pid_t> children_;
    bool ending_ = false;
    bool killedAll_ = false;
    int killed_[2] = {-1, -1};
};

// A program started directly (no shell, no arguments beyond its own path) whose standard input,
// output and error are pipes of ours and which holds no other descriptor of this process. Signals
// start with their default dispositions and none is blocked, whatever this process ignores. It
// leads a new process group, whose id is its process id.
class PipedChild {
public:
    // Thrown when the program cannot be started; the message is the system's description.
    struct StartError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // ENVIRONMENT holds NAME=VALUE entries. Registers the child until it has been reaped.
    static std::unique_ptr<PipedChild> start(const std::string &program, const std::vector<std::string> &environment,
                                             ChildRegistry &registry);

    ~PipedChild(); // reaps the child, waiting for it to end if need be
    PipedChild(const PipedChild &) = delete;
    PipedChild &operator=(const PipedChild &) = delete;

    struct Exchange {
        enum class Result { Done, WriteFailed, ReadFailed, StdoutTooLarge, StderrTooLarge };
        Result result = Result::Done;
        std::string error; // the system's description of a failed write or read
        std::string out;
        std::string err;
    };
    static constexpr const char *kEndingError = "the program is ending";

    // Writes INPUT whole and closes the child's input, while both outputs are drained, until both
    // reach their end. A failed write ends the exchange at once and closes our ends of every pipe.
    // An output over its cap, outputs that cannot be read, or the registry's killAll kill the
    // child's group (ReadFailed with kEndingError for the last).
    Exchange exchange(std::string_view input, std::size_t outCap, std::size_t errCap);

    // Waits for the child to end: its exit status, or minus the signal that ended it.
    // Throws std::runtime_error with the system's description.
    int wait();

    pid_t pid() const { return pid_; }

private:
    PipedChild(pid_t pid, int input, int output, int error, ChildRegistry &registry);
    void stop(); // kills the child's group and closes our ends of its pipes
    void closePipes();

    pid_t pid_;
    int input_, output_, error_;
    ChildRegistry &registry_;
    bool reaped_ = false;
};

} // namespace vellumine::platform
