#include "platform/termination_signals.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace vellumine;

namespace {

int argc = 1;
char arg0[] = "termination_signals_test";
char *argv[] = {arg0, nullptr};

// How a shell started now ends when it sends itself SIGTERM: by the signal, or with code 3 if the
// signal does nothing there.
int statusOfAShellThatTermsItself()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", "kill -TERM $$; exit 3", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

} // namespace

TEST(TerminationSignals, ASignalLeavesTheErrnoOfTheCodeItBrokeIntoAsItWas)
{
    QCoreApplication app(argc, argv);
    const auto watching = platform::watchTerminationSignals([](int) {});
    // The GUI thread reads none of them meanwhile: the channel fills up, and the handler's write
    // fails with EAGAIN. Far more than any socket buffer holds.
    for (int i = 0; i < 300000; ++i)
        std::raise(SIGHUP);
    errno = EINTR;
    std::raise(SIGHUP);
    EXPECT_EQ(errno, EINTR);
}

TEST(TerminationSignals, EachRequestReachesTheEventLoopAndOnceTheWatchIsGoneNoneEndsTheProcess)
{
    QCoreApplication app(argc, argv);
    std::vector<int> heard;
    auto watching = platform::watchTerminationSignals([&heard](int signal) { heard.push_back(signal); });
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        std::raise(signal);
    ASSERT_TRUE(test_support::waitUntil([&] {
        QCoreApplication::processEvents();
        return heard.size() == 3;
    }));
    EXPECT_EQ(heard, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));

    // The program's last writes come after this: a signal now must not end it, nor reach anyone.
    watching.reset();
    for (int round = 0; round < 10; ++round)
        for (int signal : {SIGTERM, SIGHUP, SIGINT})
            std::raise(signal);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.size(), 3u);

    // A program started from here (a relaunch) still ends on a signal.
    const int status = statusOfAShellThatTermsItself();
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}
