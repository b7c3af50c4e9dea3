/*
 * Puts start and exit requests into one shared list of steps, so their order can be checked;
 * requestExit returns to its caller.
 */
#include "platform/fake/fake_process_control.h"

namespace vellumine::platform {

bool FakeProcessControl::startDetached(const std::string &program, const std::vector<std::string> &arguments)
{
    steps.push_back("start");
    started.push_back({program, arguments});
    return startSucceeds;
}

void FakeProcessControl::requestExit(int code)
{
    steps.push_back("exit");
    exitCode = code;
}

} // namespace vellumine::platform
