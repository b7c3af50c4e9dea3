#pragma once

#include "platform/process_control.h"

namespace vellumine::platform {

class QtProcessControl : public ProcessControl {
public:
    // The arguments the process was started with, without the program.
    explicit QtProcessControl(std::vector<std::string> arguments = {}) : arguments_(std::move(arguments)) {}

    std::string executable() const override;
    std::vector<std::string> arguments() const override;
    bool startDetached(const std::string &program, const std::vector<std::string> &arguments) override;
    void requestExit(int code) override;

private:
    std::vector<std::string> arguments_;
};

} // namespace vellumine::platform
