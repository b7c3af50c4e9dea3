#pragma once

#include "host/command_table.h"
#include "host/command_threads.h"
#include "host/permission_authority.h"

#include <nlohmann/json.hpp>

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace vellumine::host {

class AppHandle;

struct CommandCall {
    std::string command;
    nlohmann::json args;
    Caller caller;
    // See CallContext::pageLeft.
    std::shared_ptr<const std::atomic_bool> pageLeft;
};

// Runs one call through the permission check and the command table, and answers it exactly once.
// Synchronous commands run right here on the GUI thread; tasks run on the pool. A failing command
// answers its error text; nothing a command throws leaves the dispatcher. The order of a page's
// calls is its bridge's to keep (see CommandLane); each lane's tasks run on its own threads.
class Dispatcher {
public:
    Dispatcher(const PermissionAuthority &permissions, const CommandTable &commands, AppHandle *app,
               LanePools pools = {});

    void dispatch(CommandCall call, AnswerFn answer) const;
    // Why a call of COMMAND from CALLER would be refused, before its arguments are known: its error
    // text, or nothing when it would run.
    std::optional<std::string> refusal(const std::string &command, const Caller &caller) const;
    // When the caller's next call may start after a call of COMMAND; a command that does not exist
    // is answered at once.
    CommandLane lane(const std::string &command) const;

    static std::string notFoundText(std::string_view command);

private:
    struct Admission {
        const Command *command = nullptr; // null when refused
        std::string refusal;
        std::vector<std::uint64_t> scopeNumbers;
    };
    Admission admit(const std::string &command, const Caller &caller) const;

    const PermissionAuthority &permissions_;
    const CommandTable &commands_;
    AppHandle *app_;
    LanePools pools_;
};

// Wraps an answer so that only its first use counts, from whichever thread.
AnswerFn answerOnce(AnswerFn answer);

} // namespace vellumine::host
