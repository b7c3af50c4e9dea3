#pragma once

namespace vellumine::utils {

// While it lives, the constructing thread uses a UTF-8 C locale of its own: libarchive converts
// entry names through the thread's locale, and the process locale may not be UTF-8. Other threads
// are not affected. Destroy it on the thread that made it.
class ThreadUtf8Locale {
public:
    ThreadUtf8Locale();
    ~ThreadUtf8Locale();
    ThreadUtf8Locale(const ThreadUtf8Locale &) = delete;
    ThreadUtf8Locale &operator=(const ThreadUtf8Locale &) = delete;

private:
    void *previous_ = nullptr;
};

} // namespace vellumine::utils
