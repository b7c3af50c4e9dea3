// Preloaded into the program (LD_PRELOAD): the process is killed (SIGKILL) as it is about to
// truncate the file that VELLUMINE_KILL_AT_TRUNCATE names, as a crash between a save's write and its
// truncate would leave it. Other truncates (the history's log among them) go through.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void killAtNamedFile(int fd)
{
    const char *named = getenv("VELLUMINE_KILL_AT_TRUNCATE");
    if (!named || !*named)
        return;
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    if (strcmp(path, named) == 0)
        kill(getpid(), SIGKILL);
}

template <typename Call> Call real(const char *name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int ftruncate(int fd, off_t length)
{
    killAtNamedFile(fd);
    static auto call = real<int (*)(int, off_t)>("ftruncate");
    return call(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    killAtNamedFile(fd);
    static auto call = real<int (*)(int, off64_t)>("ftruncate64");
    return call(fd, length);
}
}
