#include "host/dispatcher.h"

#include <atomic>
#include <exception>
#include <memory>

namespace vellumine::host {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

CommandAnswer runBody(const CommandBody &body, const nlohmann::json &args, const CallContext &context)
{
    try {
        return CommandAnswer::success(body(args, context));
    } catch (const std::exception &error) {
        return CommandAnswer::error(error.what());
    } catch (...) {
        return CommandAnswer::error("command failed");
    }
}

} // namespace

AnswerFn answerOnce(AnswerFn answer)
{
    auto used = std::make_shared<std::atomic_bool>(false);
    return [used, answer = std::move(answer)](CommandAnswer result) {
        if (!used->exchange(true))
            answer(std::move(result));
    };
}

Dispatcher::Dispatcher(const PermissionAuthority &permissions, const CommandTable &commands, AppHandle *app,
                       QThreadPool *pool)
    : permissions_(permissions), commands_(commands), app_(app), pool_(pool)
{
}

std::string Dispatcher::notFoundText(std::string_view command)
{
    return "Command " + std::string(command) + " not found";
}

void Dispatcher::dispatch(CommandCall call, AnswerFn answer) const
{
    answer = answerOnce(std::move(answer));
    CallContext context{QString::fromStdString(call.caller.windowLabel), app_, {}};

    if (call.command.starts_with(kPluginPrefix)) {
        const auto entries = permissions_.admit(call.command, call.caller);
        if (entries.empty()) {
            answer(CommandAnswer::error(call.command + " not allowed"));
            return;
        }
        for (const auto &entry : entries)
            if (entry.scope)
                context.scopeNumbers.push_back(*entry.scope);
    } else if (!permissions_.admitsOwnCommand(call.caller)) {
        answer(CommandAnswer::error(call.command + " not allowed"));
        return;
    }

    const Command *command = commands_.find(call.command);
    if (!command) {
        answer(CommandAnswer::error(notFoundText(call.command)));
        return;
    }

    if (const auto *deferred = std::get_if<DeferredBody>(&command->body)) {
        try {
            (*deferred)(call.args, context, answer);
        } catch (const std::exception &error) {
            answer(CommandAnswer::error(error.what()));
        }
        return;
    }

    const auto &body = std::get<CommandBody>(command->body);
    if (command->runOn == RunOn::UiThread) {
        answer(runBody(body, call.args, context));
        return;
    }
    // The pool copies what it needs: the call may outlive the page that made it.
    pool_->start([body, args = std::move(call.args), context = std::move(context), answer]() {
        answer(runBody(body, args, context));
    });
}

} // namespace vellumine::host
