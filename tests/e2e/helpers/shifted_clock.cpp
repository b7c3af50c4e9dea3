// Preloaded into the program (LD_PRELOAD), moves the wall clock of the program and of the processes
// it starts (the web engine's) by the milliseconds that the file VELLUMINE_CLOCK_SHIFT_FILE holds: a
// signed 64-bit number in the machine's byte order. The file is mapped, so a test that writes a new
// number in place (never truncating the file) moves every process's clock at once, as a user who
// sets the clock does. The wall clock's readers move (clock_gettime of CLOCK_REALTIME,
// gettimeofday, time); the monotonic clocks do not.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

const volatile std::int64_t *mappedShift()
{
    static const volatile std::int64_t *shift = []() -> const volatile std::int64_t * {
        const char *path = getenv("VELLUMINE_CLOCK_SHIFT_FILE");
        if (!path || !*path)
            return nullptr;
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        void *address = mmap(nullptr, sizeof(std::int64_t), PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        return address == MAP_FAILED ? nullptr : static_cast<const volatile std::int64_t *>(address);
    }();
    return shift;
}

std::int64_t shiftNs()
{
    const volatile std::int64_t *shift = mappedShift();
    return shift ? *shift * 1'000'000 : 0;
}

void shifted(timespec &time, std::int64_t ns)
{
    const std::int64_t total = std::int64_t(time.tv_nsec) + ns % 1'000'000'000;
    time.tv_sec += ns / 1'000'000'000 + total / 1'000'000'000;
    time.tv_nsec = total % 1'000'000'000;
    if (time.tv_nsec < 0) {
        time.tv_nsec += 1'000'000'000;
        --time.tv_sec;
    }
}

template <typename Function> Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int clock_gettime(clockid_t clock, timespec *time)
{
    static const auto next = real<int (*)(clockid_t, timespec *)>("clock_gettime");
    const int result = next(clock, time);
    if (result == 0 && time && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        shifted(*time, shiftNs());
    return result;
}

int gettimeofday(timeval *value, void *zone)
{
    static const auto next = real<int (*)(timeval *, void *)>("gettimeofday");
    const int result = next(value, zone);
    if (result == 0 && value) {
        timespec time{value->tv_sec, value->tv_usec * 1000};
        shifted(time, shiftNs());
        value->tv_sec = time.tv_sec;
        value->tv_usec = time.tv_nsec / 1000;
    }
    return result;
}

time_t time(time_t *out)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (out)
        *out = now.tv_sec;
    return now.tv_sec;
}

} // extern "C"
