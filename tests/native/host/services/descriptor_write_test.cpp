#include "host/services/descriptor_write.h"
#include "host/services/child_run.h"
#include "host/services/syscall_filter.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

using namespace vellumine;

namespace {

int openFile(const std::string &path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

struct Writer {
    const char *name;
    long syscall; // the one it writes through
    std::function<int(int, std::string_view)> write;
};

const Writer kWriters[] = {
    {"writeAll", SYS_write, [](int fd, std::string_view bytes) { return host::writeAll(fd, bytes); }},
    {"writeAllAt", SYS_pwrite64, [](int fd, std::string_view bytes) { return host::writeAllAt(fd, 0, bytes); }},
    {"writeSyncAndClose", SYS_write, [](int fd, std::string_view bytes) { return host::writeSyncAndClose(fd, bytes); }},
};

} // namespace

// Every writer puts the whole of a large write in the file, and answers a failing descriptor's
// error number.
TEST(DescriptorWrite, WritesEverythingOrAnswersTheError)
{
    const test::TempFolder root;
    const std::string big(20 << 20, 'x');
    for (const Writer &writer : kWriters) {
        const std::string path = root / "file";
        const int fd = openFile(path);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(writer.write(fd, "old and longer"), 0) << writer.name;
        if (std::string(writer.name) != "writeSyncAndClose") {
            ::lseek(fd, 0, SEEK_SET);
            ::ftruncate(fd, 0);
            EXPECT_EQ(writer.write(fd, big), 0) << writer.name;
            ::close(fd);
            EXPECT_EQ(root.read("file"), big) << writer.name;
        } else {
            EXPECT_EQ(root.read("file"), "old and longer") << writer.name;
            EXPECT_EQ(::close(fd), -1) << writer.name << " leaves the descriptor open";
        }
        const int closed = openFile(path);
        ::close(closed);
        EXPECT_EQ(writer.write(closed, "bytes"), EBADF) << writer.name;
    }
}

// A write the system answers with nothing written is a failure, not one to try again for ever.
TEST(DescriptorWrite, AWriteThatWritesNothingIsAnInputOutputError)
{
    const test::TempFolder root;
    for (const Writer &writer : kWriters) {
        const int fd = openFile(root / "file");
        ASSERT_GE(fd, 0);
        const auto run = test::runInChild([&]() -> std::string {
            // The answer goes back through a write too: it is the exit code instead.
            test::answerSyscalls({{writer.syscall, SECCOMP_RET_ERRNO | 0}});
            ::_exit(writer.write(fd, "bytes"));
        });
        ::close(fd);
        EXPECT_EQ(run.exitCode, EIO) << writer.name;
    }
}
