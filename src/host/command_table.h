#pragma once

#include "host/call_context.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vellumine::host {

// One answer of a command: a value, or an error text.
struct CommandAnswer {
    bool ok = true;
    nlohmann::json value;

    static CommandAnswer success(nlohmann::json value) { return {true, std::move(value)}; }
    static CommandAnswer error(std::string message) { return {false, std::move(message)}; }
};

// Answers a deferred call exactly once; may be called from any thread. Later calls are ignored.
using AnswerFn = std::function<void(CommandAnswer)>;

// A body returns its value, or throws CommandError (any std::exception's message becomes the error).
using CommandBody = std::function<nlohmann::json(const nlohmann::json &args, const CallContext &call)>;
// A body that answers later, for example after a dialog closes or a window finishes loading.
using DeferredBody = std::function<void(const nlohmann::json &args, const CallContext &call, AnswerFn answer)>;

enum class RunOn {
    UiThread, // synchronous: run inside the dispatcher on the GUI thread
    Task,     // asynchronous: run on the worker pool; answers only the calling page
};

// When a page's next call may start.
enum class CommandLane {
    InOrder, // once this one has answered, so that it sees all this one did
    // Once this one has started: it works on the file system at a path a page or a row names (or
    // at a file open there), where a hung mount or a pipe may hold it for minutes. It runs on the
    // path threads in the room of its path's mount, after the work for the same path that came
    // before it (see PathGrouping), so what follows it on that path sees what it did.
    Paths,
    // Once this one has started: it waits on the world outside the program (the network, another
    // process, the user), and the page's other calls must not wait for that.
    Beside,
    // At once, ahead of the calls the page has waiting, sent whole: it only gives up work the page
    // itself started, which the calls before it may be waiting for.
    Ahead,
};

// What work on a path does there, by which the path threads order it against work on the folders
// above the path and the paths below it (see PathThreads).
enum class PathEffect {
    Changes, // makes, writes, moves or removes what lies there
    Looks,   // only looks at it or reads it
};

// How the path threads group the calls of a CommandLane::Paths command (see PathThreads).
struct PathGrouping {
    // The paths a call works on: the calls for one path run one at a time, in the order they came.
    // Unset: the call's `path` argument. Found without looking at the file system.
    std::function<std::vector<std::string>(const nlohmann::json &args, const CallContext &call)> pathsOf;
    // Identical calls (arguments and scope) waiting at once run once and share the answer: for calls
    // that only look or read.
    bool shared = false;
    PathEffect effect = PathEffect::Changes;
};

struct Command {
    RunOn runOn = RunOn::UiThread;
    std::variant<CommandBody, DeferredBody> body;
    CommandLane lane = CommandLane::InOrder;
    PathGrouping paths;
};

// Commands by exact name: the program's own ("write_to_clipboard") and the services' ("plugin:sql|select").
class CommandTable {
public:
    void add(std::string name, RunOn runOn, CommandBody body, CommandLane lane = CommandLane::InOrder);
    // A task on the path threads, grouped by GROUPING.
    void addPathCommand(std::string name, CommandBody body, PathGrouping grouping);
    // Deferred bodies start on the GUI thread (or, as a task, on the pool) and answer whenever they
    // are done.
    void addDeferred(std::string name, DeferredBody body, CommandLane lane = CommandLane::InOrder,
                     RunOn startsOn = RunOn::UiThread);

    const Command *find(std::string_view name) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

} // namespace vellumine::host
