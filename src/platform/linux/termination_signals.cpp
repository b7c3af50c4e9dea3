#include "platform/termination_signals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellumine::platform {

namespace {

constexpr std::array kSignals{SIGTERM, SIGHUP, SIGINT};

// The handler may only write to a descriptor: the GUI thread reads the signal's number from the
// other end. -1 once nobody reads it: the signal then changes nothing.
std::atomic<int> signalWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

void forwardSignal(int signal)
{
    const int end = signalWriteEnd.load();
    if (end < 0)
        return;
    // The code the signal broke into may be about to read errno; a full channel would change it.
    const int interrupted = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::send(end, &number, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = interrupted;
}

class SocketTerminationSignals : public TerminationSignals {
public:
    explicit SocketTerminationSignals(std::function<void(int)> onRequest)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_.data()) != 0)
            throw std::runtime_error("the signal channel could not be made");
        ::fcntl(ends_[1], F_SETFL, O_NONBLOCK);
        signalWriteEnd.store(ends_[1]);
        notifier_ = std::make_unique<QSocketNotifier>(ends_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, onRequest = std::move(onRequest)] {
            unsigned char number = 0;
            if (::read(ends_[0], &number, 1) == 1)
                onRequest(number);
        });
        struct sigaction action = {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : kSignals)
            ::sigaction(signal, &action, nullptr);
    }

    // The handler stays, forwarding nothing: the default action would kill the process halfway
    // through its last writes, and an ignored signal would stay ignored in the programs it starts
    // (a relaunch), where a caught one goes back to the default at exec.
    ~SocketTerminationSignals() override
    {
        signalWriteEnd.store(-1);
        notifier_.reset();
        ::close(ends_[0]);
        // The write end stays open for the process's life: a handler that read it just before may
        // still be writing, and must not write into a file that takes its number.
    }

private:
    std::array<int, 2> ends_{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

std::unique_ptr<TerminationSignals> watchTerminationSignals(std::function<void(int signal)> onRequest)
{
    return std::make_unique<SocketTerminationSignals>(std::move(onRequest));
}

} // namespace vellumine::platform
