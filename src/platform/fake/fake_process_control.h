#pragma once

#include "platform/process_control.h"

#include <optional>
#include <string>
#include <vector>

namespace vellumine::platform {

// Starts nothing and ends nothing: records the requests, in order, for tests.
class FakeProcessControl : public ProcessControl {
public:
    struct Started {
        std::string program;
        std::vector<std::string> arguments;
    };

    FakeProcessControl(std::string executable, std::vector<std::string> arguments)
        : executable_(std::move(executable)), arguments_(std::move(arguments))
    {
    }

    std::string executable() const override { return executable_; }
    std::vector<std::string> arguments() const override { return arguments_; }
    bool startDetached(const std::string &program, const std::vector<std::string> &arguments) override;
    void requestExit(int code) override;

    // Every request in order ("start", "exit"); a test may add its own steps between them.
    std::vector<std::string> steps;
    std::vector<Started> started;
    std::optional<int> exitCode;
    bool startSucceeds = true;

private:
    std::string executable_;
    std::vector<std::string> arguments_;
};

} // namespace vellumine::platform
