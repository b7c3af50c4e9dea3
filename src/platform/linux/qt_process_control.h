#pragma once

#include "platform/process_control.h"

namespace vellumine::platform {

class QtProcessControl : public ProcessControl {
public:
    std::string executable() const override;
    std::vector<std::string> arguments() const override;
    bool startDetached(const std::string &program, const std::vector<std::string> &arguments) override;
    void requestExit(int code) override;
};

} // namespace vellumine::platform
