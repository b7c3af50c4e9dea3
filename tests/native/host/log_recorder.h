#pragma once

#include "host/log.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::test {

// Takes the program's log records while it lives, keeping the messages of one level and target.
class LogRecorder : public host::LogBackend {
public:
    // An empty target keeps every target.
    explicit LogRecorder(host::LogLevel level, std::string target = {}) : level_(level), target_(std::move(target))
    {
        host::installLogBackend(this);
    }
    ~LogRecorder() override { host::uninstallLogBackend(this); }

    void write(host::LogLevel level, std::string_view target, std::string_view message) override
    {
        if (level != level_ || (!target_.empty() && target != target_))
            return;
        const std::lock_guard lock(mutex_);
        messages_.emplace_back(message);
    }
    std::vector<std::string> messages()
    {
        const std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    host::LogLevel level_;
    std::string target_;
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

} // namespace vellumine::test
