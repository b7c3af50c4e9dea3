/*
 * Starts a shell through the process control and has it report which descriptors it holds, to show
 * that the program's own do not leak into what it starts.
 */
#include "platform/linux/qt_process_control.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vellumine::platform {
namespace {

// Waits up to 100 x 50 ms, about five seconds, for a complete line; an empty result means that
// none came.
std::string waitForFile(const std::string &path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        if (text.str().find('\n') != std::string::npos)
            return text.str();
        QThread::msleep(50);
    }
    return {};
}

TEST(QtProcessControl, AStartedProgramInheritsNoDescriptorButTheStandardThree)
{
    // A descriptor left inheritable on purpose, as a socket or file of the running program may be.
    int pipeEnds[2];
    // Plain pipe() leaves both ends without close-on-exec, so they would pass to the shell unless
    // the start closes them.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    QTemporaryDir folder;
    const std::string answer = folder.filePath(QStringLiteral("answer")).toStdString();
    // Descriptor 1 is the control: it must read "open", which proves that the probe works. The
    // answer is renamed into place once finished, so the waiting side never reads half of it.
    const std::string probe = "for fd in 1 " + std::to_string(pipeEnds[0]) + " " + std::to_string(pipeEnds[1]) +
                              "; do if [ -e /proc/$$/fd/$fd ]; then printf 'open '; else printf 'closed '; fi; done > " +
                              answer + ".part; echo >> " + answer + ".part; mv " + answer + ".part " + answer;

    QtProcessControl control;
    ASSERT_TRUE(control.startDetached("/bin/sh", {"-c", probe}));
    EXPECT_EQ(waitForFile(answer), "open closed closed \n");
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

} // namespace
} // namespace vellumine::platform
