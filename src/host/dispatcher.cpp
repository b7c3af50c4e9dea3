/*
 * Takes each call from permission check to answer. dispatch first wraps the answer so that later
 * uses do nothing, then admit checks the caller and looks the command up; a refusal is answered on
 * the spot. An admitted call goes by its kind of body, its RunOn and its lane: straight on the
 * calling thread, to the path threads, or to the lane's pool. refusal goes through the same admit,
 * so a check made beforehand follows the same rules as the call itself.
 */
#include "host/dispatcher.h"

#include <atomic>
#include <exception>
#include <memory>

namespace vellumine::host {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Turns whatever the body throws into an error answer, since an exception must not escape into the
// event loop or a pool thread.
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

// The body may have answered before it threw; the error is then dropped, because the answer passed
// in comes from answerOnce.
void startDeferred(const DeferredBody &body, const nlohmann::json &args, const CallContext &context, const AnswerFn &answer)
{
    try {
        body(args, context, answer);
    } catch (const std::exception &error) {
        answer(CommandAnswer::error(error.what()));
    } catch (...) {
        answer(CommandAnswer::error("command failed"));
    }
}

// The paths a call of COMMAND works on, by which the path threads group it.
PathThreads::Paths pathsOfCall(const Command &command, const nlohmann::json &args, const CallContext &context)
{
    if (command.paths.pathsOf) {
        try {
            return command.paths.pathsOf(args, context);
        } catch (const std::exception &) {
            // The body meets the same fault and answers it.
            return {};
        }
    }
    const auto path = args.find("path");
    if (path != args.end() && path->is_string())
        return {path->get<std::string>()};
    return {};
}

// What identical calls of a shared path command have in common: everything that decides the answer.
std::string sharedKey(const std::string &command, const nlohmann::json &args, const CallContext &context)
{
    // Command, scopes and arguments are set apart by line breaks: scopes 3 and 7 give the name,
    // then `3,7,`, then the JSON text. The scopes belong in the key, as equal arguments may be
    // answered differently under other scopes.
    std::string key = command + '\n';
    for (const std::uint64_t scope : context.scopeNumbers)
        key += std::to_string(scope) + ',';
    key += '\n';
    // Replacing bytes that are not valid UTF-8 keeps dump from throwing here, outside the try of
    // runBody.
    key += args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return key;
}

} // namespace

AnswerFn answerOnce(AnswerFn answer)
{
    // Shared because a std::function can be copied: all copies must see one flag. exchange returns
    // the old value, so of two threads arriving together just one reads false and answers.
    auto used = std::make_shared<std::atomic_bool>(false);
    return [used, answer = std::move(answer)](CommandAnswer result) {
        if (!used->exchange(true))
            answer(std::move(result));
    };
}

Dispatcher::Dispatcher(const PermissionAuthority &permissions, const CommandTable &commands, AppHandle *app,
                       LanePools pools)
    : permissions_(permissions), commands_(commands), app_(app), pools_(pools)
{
}

std::string Dispatcher::notFoundText(std::string_view command)
{
    return "Command " + std::string(command) + " not found";
}

Dispatcher::Admission Dispatcher::admit(const std::string &command, const Caller &caller) const
{
    Admission admission;
    if (command.starts_with(kPluginPrefix)) {
        const auto entries = permissions_.admit(command, caller);
        if (entries.empty()) {
            admission.refusal = command + " not allowed";
            return admission;
        }
        // An entry without a scope still admits the call; it just adds no number.
        for (const auto &entry : entries)
            if (entry.scope)
                admission.scopeNumbers.push_back(*entry.scope);
    } else if (!permissions_.admitsOwnCommand(caller)) {
        admission.refusal = command + " not allowed";
        return admission;
    }
    // Looked up after the permission check, so a caller without permission gets the same text
    // whether or not the command exists.
    admission.command = commands_.find(command);
    if (!admission.command)
        admission.refusal = notFoundText(command);
    return admission;
}

std::optional<std::string> Dispatcher::refusal(const std::string &command, const Caller &caller) const
{
    Admission admission = admit(command, caller);
    if (admission.command)
        return std::nullopt;
    return std::move(admission.refusal);
}

CommandLane Dispatcher::lane(const std::string &command) const
{
    const Command *found = commands_.find(command);
    return found ? found->lane : CommandLane::Beside;
}

void Dispatcher::dispatch(CommandCall call, AnswerFn answer) const
{
    answer = answerOnce(std::move(answer));
    Admission admission = admit(call.command, call.caller);
    if (!admission.command) {
        answer(CommandAnswer::error(std::move(admission.refusal)));
        return;
    }
    const Command *command = admission.command;
    CallContext context{QString::fromStdString(call.caller.windowLabel), app_, std::move(admission.scopeNumbers),
                        std::move(call.pageLeft)};

    // Path work runs on the path threads, grouped by its paths and their mounts.
    const bool pathWork = command->lane == CommandLane::Paths && command->runOn == RunOn::Task && pools_.paths;

    if (const auto *deferred = std::get_if<DeferredBody>(&command->body)) {
        if (command->runOn == RunOn::UiThread) {
            startDeferred(*deferred, call.args, context, answer);
            return;
        }
        // The task may run after dispatch has returned, so it holds copies; the arguments are not
        // moved, because pathsOfCall still reads them below.
        auto start = [body = *deferred, args = call.args, context, answer]() { startDeferred(body, args, context, answer); };
        if (pathWork)
            pools_.paths->start(pathsOfCall(*command, call.args, context), std::move(start), command->paths.effect);
        else
            pools_.forLane(command->lane)->start(std::move(start));
        return;
    }

    const auto &body = std::get<CommandBody>(command->body);
    if (command->runOn == RunOn::UiThread) {
        answer(runBody(body, call.args, context));
        return;
    }
    if (pathWork) {
        // The paths, and the key below, are worked out before call.args is moved into the task.
        const PathThreads::Paths paths = pathsOfCall(*command, call.args, context);
        if (command->paths.shared) {
            std::string key = sharedKey(call.command, call.args, context);
            // The task returns its answer instead of sending it, so that one run can serve several
            // waiting calls.
            pools_.paths->share(paths, key, [body, args = std::move(call.args), context = std::move(context)] {
                return runBody(body, args, context);
            }, answer);
        } else {
            pools_.paths->start(paths, [body, args = std::move(call.args), context = std::move(context), answer] {
                answer(runBody(body, args, context));
            }, command->paths.effect);
        }
        return;
    }
    // The pool copies what it needs: the call may outlive the page that made it.
    pools_.forLane(command->lane)->start([body, args = std::move(call.args), context = std::move(context), answer]() {
        answer(runBody(body, args, context));
    });
}

} // namespace vellumine::host
