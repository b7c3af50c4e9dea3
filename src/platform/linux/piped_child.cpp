/*
 * Runs a program with its three standard streams on pipes, feeding its input while collecting both
 * outputs, and lets another thread end such children together. start() spawns the child and
 * registers it, exchange() moves the data in one poll loop, and wait() collects the exit status
 * and unregisters it. The registry's mutex guards the ids and ending flags, while its pipe wakes
 * an exchange() blocked in poll.
 */
#include "platform/piped_child.h"

#include "platform/linux/spawn_attributes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>


namespace vellumine::platform {

namespace {

// Bounds both a single read and a single write, and so how far an output can run past its cap
// before exchange() notices.
constexpr std::size_t kChunk = 64 * 1024;

std::string describe(int error)
{
    return std::system_category().message(error);
}

// Resetting to -1 makes a second close harmless and marks the stream as finished for the loop in
// exchange().
void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe()
    {
        closeDescriptor(read);
        closeDescriptor(write);
    }
};

void openPipe(Pipe &pipe)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw PipedChild::StartError(describe(errno));
    pipe.read = ends[0];
    pipe.write = ends[1];
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Writing to a pipe whose reader has gone raises SIGPIPE in the writing thread; the program may not
// ignore it, so it is held back while this thread writes and a raised one is taken before letting go.
class SigpipeHold {
public:
    SigpipeHold()
    {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
    }
    ~SigpipeHold()
    {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        const timespec now{0, 0};
        // With a zero timeout this only takes a SIGPIPE that is already pending; one left behind
        // would be delivered when the mask is restored below.
        while (sigtimedwait(&pipeOnly, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t previous_;
};

// Reads one piece of what FD has now, so the caller checks its cap between pieces; false at its
// end. Throws the errno of a failed read.
bool drain(int fd, std::string &into)
{
    // An empty pipe also returns true, so exchange() may call this for either output without
    // checking which one poll reported.
    char buffer[kChunk];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            into.append(buffer, std::size_t(count));
            return true;
        }
        if (count == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        throw std::system_error(errno, std::system_category());
    }
}

} // namespace

// Without this pipe the ids still work; exchange() then leaves it out of its poll and ends only
// through the child's own pipes.
ChildRegistry::ChildRegistry()
{
    if (::pipe2(killed_, O_CLOEXEC | O_NONBLOCK) != 0)
        killed_[0] = killed_[1] = -1;
}

ChildRegistry::~ChildRegistry()
{
    closeDescriptor(killed_[0]);
    closeDescriptor(killed_[1]);
}

// The flag and the signals share one lock with add(): a child is either in the set and signalled
// here, or added later and told that the end has begun.
void ChildRegistry::signalAll(int signal)
{
    const std::lock_guard lock(mutex_);
    ending_ = true;
    // Registered children are not reaped yet, so their ids (and those of their groups) cannot
    // belong to another process.
    for (const pid_t pid : children_)
        ::kill(-pid, signal);
}

void ChildRegistry::terminateAll()
{
    signalAll(SIGTERM);
}

// The flag is set before the signals go out, so a caller that sees its child die can already learn
// the cause from killedAll().
void ChildRegistry::killAll()
{
    {
        const std::lock_guard lock(mutex_);
        killedAll_ = true;
    }
    signalAll(SIGKILL);
    // The byte is never read here, so the pipe stays readable and wakes current and later
    // exchanges alike. The kill alone may not do that: a process that left the group can still
    // hold the outputs open.
    if (killed_[1] >= 0) {
        const char byte = 0;
        (void)::write(killed_[1], &byte, 1);
    }
}

bool ChildRegistry::killedAll() const
{
    const std::lock_guard lock(mutex_);
    return killedAll_;
}

std::size_t ChildRegistry::running() const
{
    const std::lock_guard lock(mutex_);
    return children_.size();
}

// False means that ending has begun; the child is registered all the same, and start() kills it at
// once.
bool ChildRegistry::add(pid_t pid)
{
    const std::lock_guard lock(mutex_);
    children_.insert(pid);
    return !ending_;
}

void ChildRegistry::remove(pid_t pid)
{
    const std::lock_guard lock(mutex_);
    children_.erase(pid);
}

// The Pipe objects own all six ends until the child object takes three of them, so a throw on the
// way closes whatever is open.
std::unique_ptr<PipedChild> PipedChild::start(const std::string &program, const std::vector<std::string> &environment,
                                              ChildRegistry &registry)
{
    Pipe input, output, error;
    openPipe(input);
    openPipe(output);
    openPipe(error);

    SpawnFileActions actions;
    actions.redirect(input.read, STDIN_FILENO);
    actions.redirect(output.write, STDOUT_FILENO);
    actions.redirect(error.write, STDERR_FILENO);
    // A group of its own: at exit, whatever the plugin left running in the background ends with it.
    SpawnAttributes attributes(POSIX_SPAWN_SETPGROUP);

    std::vector<char *> argv{const_cast<char *>(program.c_str()), nullptr};
    std::vector<char *> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string &entry : environment)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number itself and does not report through errno.
    const int failure = ::posix_spawn(&pid, program.c_str(), actions.closingTheRest(), attributes.get(), argv.data(), envp.data());
    if (failure != 0)
        throw StartError(describe(failure));

    if (!registry.add(pid))
        ::kill(-pid, SIGKILL);
    // The child's ends must go from this process: while it holds a write end, the outputs never
    // reach their end, and while it holds the read end, writing never fails after the child has
    // gone.
    closeDescriptor(input.read);
    closeDescriptor(output.write);
    closeDescriptor(error.write);
    auto child = std::unique_ptr<PipedChild>(new PipedChild(pid, input.write, output.read, error.read, registry));
    // Ownership has passed to the child object; otherwise the Pipe destructors would close
    // descriptors still in use.
    input.write = output.read = error.read = -1;
    return child;
}

PipedChild::PipedChild(pid_t pid, int input, int output, int error, ChildRegistry &registry)
    : pid_(pid), input_(input), output_(output), error_(error), registry_(registry)
{
    // A blocking write of a large piece could stall while the child itself stalls on a full output
    // pipe, leaving both waiting.
    setNonBlocking(input_);
    setNonBlocking(output_);
    setNonBlocking(error_);
}

PipedChild::~PipedChild()
{
    // Closing first gives a child that reads its input to the end a chance to finish before wait()
    // blocks on it.
    closePipes();
    if (!reaped_) {
        try {
            wait();
        } catch (const std::exception &) {
            // Nothing more can be done for a child that cannot be waited for.
        }
    }
}

void PipedChild::stop()
{
    ::kill(-pid_, SIGKILL); // not reaped yet: still our child and its group
    closePipes();
}

void PipedChild::closePipes()
{
    closeDescriptor(input_);
    closeDescriptor(output_);
    closeDescriptor(error_);
}

// Returns once both outputs have ended, or early on a failure or a passed cap; what was collected
// until then stays in the result. The exit status is left to wait().
PipedChild::Exchange PipedChild::exchange(std::string_view input, std::size_t outCap, std::size_t errCap)
{
    Exchange result;
    const SigpipeHold hold;
    // With nothing to send, the child must see the end of its input right away.
    if (input.empty())
        closeDescriptor(input_);

    while (output_ >= 0 || error_ >= 0) {
        pollfd watched[4];
        nfds_t count = 0;
        const std::pair<int, short> wanted[] = {
            {registry_.killedFd(), POLLIN}, {input_, POLLOUT}, {output_, POLLIN}, {error_, POLLIN}};
        for (const auto &[fd, events] : wanted)
            if (fd >= 0)
                watched[count++] = {fd, events, 0};
        if (::poll(watched, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            result.result = Exchange::Result::ReadFailed;
            result.error = describe(errno);
            stop();
            return result;
        }
        // When present, the registry's pipe is the first entry, hence index 0.
        if (registry_.killedFd() >= 0 && watched[0].revents != 0) {
            result.result = Exchange::Result::ReadFailed;
            result.error = kEndingError;
            stop();
            return result;
        }

        // Writes until the pipe is full; the rest waits for the next round, after the outputs have
        // been drained.
        while (input_ >= 0 && !input.empty()) {
            const ssize_t written = ::write(input_, input.data(), std::min(input.size(), kChunk));
            if (written > 0) {
                input.remove_prefix(std::size_t(written));
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                result.result = Exchange::Result::WriteFailed;
                result.error = describe(written < 0 ? errno : EPIPE);
                // Unlike the other failures this does not kill the child, which may be ending by
                // itself.
                closePipes();
                return result;
            }
        }
        if (input_ >= 0 && input.empty())
            closeDescriptor(input_);

        try {
            if (output_ >= 0 && !drain(output_, result.out))
                closeDescriptor(output_);
            if (error_ >= 0 && !drain(error_, result.err))
                closeDescriptor(error_);
        } catch (const std::system_error &failure) {
            result.result = Exchange::Result::ReadFailed;
            result.error = describe(failure.code().value());
            stop();
            return result;
        }

        // Exactly the cap is allowed. With a cap of 100000, a first piece of 65536 bytes passes
        // and a second full one makes 131072, which stops the child. Stdout is named when both are
        // over.
        const bool outOver = result.out.size() > outCap;
        if (outOver || result.err.size() > errCap) {
            result.result = outOver ? Exchange::Result::StdoutTooLarge : Exchange::Result::StderrTooLarge;
            stop();
            return result;
        }
    }
    closeDescriptor(input_); // the child closed its outputs before reading all of its input
    return result;
}

// Gives the exit code, or the negated signal number: exit(3) gives 3, a SIGKILL gives -9.
int PipedChild::wait()
{
    siginfo_t info{};
    // Wait without reaping first: the id must stay ours until the registry has let go of it.
    while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR)
            throw std::runtime_error(describe(errno));
    }
    registry_.remove(pid_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            // Set on failure too, so that the destructor does not wait again.
            reaped_ = true;
            throw std::runtime_error(describe(errno));
        }
    }
    reaped_ = true;
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace vellumine::platform
