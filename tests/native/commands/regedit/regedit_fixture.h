#pragma once

#include "host/log.h"
#include "platform/registry.h"

#include <mutex>
#include <string>
#include <vector>

namespace vellumine::test {

// Collects the lines of the registry commands' log target while it lives.
class RegeditLog : public host::LogBackend {
public:
    RegeditLog() { host::installLogBackend(this); }
    ~RegeditLog() override { host::uninstallLogBackend(this); }

    void write(host::LogLevel level, std::string_view target, std::string_view message) override
    {
        const std::lock_guard lock(mutex_);
        if (target == "vellumine_lib::commands::regedit")
            lines_.push_back((level == host::LogLevel::Info ? "" : "NOT INFO: ") + std::string(message));
    }
    std::vector<std::string> lines()
    {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline platform::RegistryValue value(std::string name, platform::RegistryType type, std::vector<std::uint8_t> data)
{
    return {std::move(name), type, std::move(data)};
}

// What the system keeps under its clipboard key, with a value of each kind that must survive a move.
inline const std::vector<platform::RegistryValue> &clipboardValues()
{
    using T = platform::RegistryType;
    static const std::vector<platform::RegistryValue> values = {
        value("EnableClipboardHistory", T::Dword, {1, 0, 0, 0}),
        value("", T::Sz, {'o', 0, 'n', 0, 0, 0}),
        value("Shells", T::MultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}),
        value("Blob", T::Binary, {0, 255, 13, 10, 0}),
        value("Big", T::Qword, {1, 2, 3, 4, 5, 6, 7, 8}),
    };
    return values;
}

} // namespace vellumine::test
