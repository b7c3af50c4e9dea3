/*
 * Answers for the running process and starts or ends programs on request. The executable's path
 * comes from Qt, while the arguments are those handed to createProcessControl().
 */
#include "platform/linux/qt_process_control.h"

#include "platform/linux/detached_process.h"

#include <QCoreApplication>

#include <cstdlib>

namespace vellumine::platform {

std::string QtProcessControl::executable() const
{
    return QCoreApplication::applicationFilePath().toStdString();
}

std::vector<std::string> QtProcessControl::arguments() const
{
    return arguments_;
}

bool QtProcessControl::startDetached(const std::string &program, const std::vector<std::string> &arguments)
{
    return startDetachedProcess(program, arguments);
}

void QtProcessControl::requestExit(int code)
{
    // With an application object this only asks the event loop to end, and control returns to the
    // caller; std::exit() does not return.
    if (QCoreApplication::instance()) {
        QCoreApplication::exit(code);
        return;
    }
    std::exit(code);
}

std::unique_ptr<ProcessControl> createProcessControl(std::vector<std::string> arguments)
{
    return std::make_unique<QtProcessControl>(std::move(arguments));
}

} // namespace vellumine::platform
