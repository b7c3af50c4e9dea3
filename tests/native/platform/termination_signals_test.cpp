#include "platform/termination_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cerrno>
#include <csignal>

using namespace vellumine;

namespace {

int argc = 1;
char arg0[] = "termination_signals_test";
char *argv[] = {arg0, nullptr};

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
