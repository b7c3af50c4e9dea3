/*
 * Gives a test its own X server. The constructor forks, the child becomes Xvfb and writes the
 * display number it chose into a pipe, and the parent blocks until that line arrives. The fixture
 * turns a missing program or an empty display name into a skip, and the server ends with its
 * owning object.
 */
#pragma once

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <csignal>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellumine::test {

// A private X server on a display number it picks itself.
class Xvfb {
public:
    Xvfb()
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipeFds[0]);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            const std::string fd = std::to_string(pipeFds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // The server's line "99\n" becomes ":99". The parent has closed its own write end, so a
        // child that exits without writing ends the loop at end of file and display_ stays empty.
        std::string number;
        char c = 0;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeFds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    ~Xvfb()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    const std::string &display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A test that needs an X server of its own; skipped where Xvfb is missing.
class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is needed";
        xvfb.emplace();
        if (xvfb->display().empty())
            GTEST_SKIP() << "Xvfb did not start";
    }

    std::optional<Xvfb> xvfb;
};

} // namespace vellumine::test
