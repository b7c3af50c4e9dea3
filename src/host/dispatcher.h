#pragma once

#include "host/command_table.h"
#include "host/permission_authority.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QThreadPool>

#include <string>

namespace vellumine::host {

class AppHandle;

struct CommandCall {
    std::string command;
    nlohmann::json args;
    Caller caller;
};

// Runs one call through the permission check and the command table, and answers it exactly once.
// Synchronous commands run right here on the GUI thread; tasks run on the pool. A failing command
// answers its error text; nothing a command throws leaves the dispatcher.
class Dispatcher {
public:
    Dispatcher(const PermissionAuthority &permissions, const CommandTable &commands, AppHandle *app,
               QThreadPool *pool = QThreadPool::globalInstance());

    void dispatch(CommandCall call, AnswerFn answer) const;

    static std::string notFoundText(std::string_view command);

private:
    const PermissionAuthority &permissions_;
    const CommandTable &commands_;
    AppHandle *app_;
    QThreadPool *pool_;
};

// Wraps an answer so that only its first use counts, from whichever thread.
AnswerFn answerOnce(AnswerFn answer);

} // namespace vellumine::host
