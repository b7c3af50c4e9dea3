#include "platform/linux/qt_process_control.h"

#include "platform/linux/detached_process.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdlib>

namespace vellumine::platform {

std::string QtProcessControl::executable() const
{
    return QCoreApplication::applicationFilePath().toStdString();
}

std::vector<std::string> QtProcessControl::arguments() const
{
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i)
        arguments.push_back(all[i].toStdString());
    return arguments;
}

bool QtProcessControl::startDetached(const std::string &program, const std::vector<std::string> &arguments)
{
    return startDetachedProcess(program, arguments);
}

void QtProcessControl::requestExit(int code)
{
    if (QCoreApplication::instance()) {
        QCoreApplication::exit(code);
        return;
    }
    std::exit(code);
}

std::unique_ptr<ProcessControl> createProcessControl()
{
    return std::make_unique<QtProcessControl>();
}

} // namespace vellumine::platform
