// Preloaded into the program (LD_PRELOAD), makes the folder that
// VELLUMINE_FOLDER_WITHOUT_EXCLUSIVE_MOVES names, and what is in it, behave as a cloud drive or most
// FUSE folders do: renameat2 with a flag answers EINVAL, and a hard link EPERM. Each refusal is written to standard error as
// "no exclusive moves: CALL PATH", so that a test sees the folder was met.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int inFolder(const char *path)
{
    const char *folder = getenv("VELLUMINE_FOLDER_WITHOUT_EXCLUSIVE_MOVES");
    if (!folder || !*folder || !path)
        return 0;
    const std::size_t length = strlen(folder);
    return strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

int refused(const char *call, const char *path, int error)
{
    fprintf(stderr, "no exclusive moves: %s %s\n", call, path);
    errno = error;
    return -1;
}

} // namespace

extern "C" {

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    if (flags != 0 && (inFolder(from) || inFolder(to)))
        return refused("renameat2", to, EINVAL);
    static int (*real)(int, const char *, int, const char *, unsigned int);
    if (!real)
        real = reinterpret_cast<int (*)(int, const char *, int, const char *, unsigned int)>(dlsym(RTLD_NEXT, "renameat2"));
    return real(fromFolder, from, toFolder, to, flags);
}

int link(const char *from, const char *to)
{
    if (inFolder(from) || inFolder(to))
        return refused("link", to, EPERM);
    static int (*real)(const char *, const char *);
    if (!real)
        real = reinterpret_cast<int (*)(const char *, const char *)>(dlsym(RTLD_NEXT, "link"));
    return real(from, to);
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    if (inFolder(from) || inFolder(to))
        return refused("linkat", to, EPERM);
    static int (*real)(int, const char *, int, const char *, int);
    if (!real)
        real = reinterpret_cast<int (*)(int, const char *, int, const char *, int)>(dlsym(RTLD_NEXT, "linkat"));
    return real(fromFolder, from, toFolder, to, flags);
}

} // extern "C"
