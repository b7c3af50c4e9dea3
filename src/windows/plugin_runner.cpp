/*
 * Turns one plugin call into one child process. invoke() counts the call and hands it to a
 * detached thread, while run() does the same work in place. Both go through runCall(), which
 * checks the names, starts the program, sends it the request document, collects its two outputs,
 * waits for its exit and then chooses a single answer. The threads and the destructor meet in the
 * Shared block: its mutex guards the call count and the flag that lets answers through, and its
 * child registry lets the destructor signal the programs still running.
 */
#include "windows/plugin_runner.h"

#include "host/command_error.h"
#include "host/log.h"
#include "host/utf8_decoder.h"
#include "platform/children_environment.h"
#include "utils/utf8_text.h"
#include "windows/plugin_request.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

namespace vellumine::windows {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::windows::plugin_runner";
// The order counts, since pluginEnvironment() fills these by index. The "=" belongs to each name
// so that a prefix match is exact: an inherited "VELLUMINE_LOGS_OLD=x" does not start with
// "VELLUMINE_LOGS=" and is kept.
constexpr std::string_view kEnvironmentNames[] = {"VELLUMINE_DATA_DIR=", "VELLUMINE_IDENTIFIER=", "VELLUMINE_LOGS="};

// Written by length, so a NUL inside the line does not cut it short, and flushed so that it shows
// at once even when standard output is a pipe or a file.
void printDiagnostic(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Stands in for content that must stay out of the logs: 512 gives "<512 bytes>".
std::string byteCount(std::size_t size)
{
    return "<" + std::to_string(size) + " bytes>";
}

// The environment started programs get, with the three plugin variables set, replacing inherited ones.
std::vector<std::string> pluginEnvironment(const std::string &dataDir, const std::string &identifier,
                                           const std::string &logDir)
{
    std::vector<std::string> entries;
    for (std::string &entry : platform::environmentForChildren()) {
        bool replaced = false;
        for (const std::string_view name : kEnvironmentNames)
            replaced = replaced || entry.starts_with(name);
        if (!replaced)
            entries.push_back(std::move(entry));
    }
    // Added even when the value is empty: an empty logDir gives the plugin "VELLUMINE_LOGS=", set
    // but empty.
    entries.push_back(std::string(kEnvironmentNames[0]) + dataDir);
    entries.push_back(std::string(kEnvironmentNames[1]) + identifier);
    entries.push_back(std::string(kEnvironmentNames[2]) + logDir);
    return entries;
}

} // namespace

PluginRunner::PluginRunner(PluginRunnerContext context) : shared_(std::make_shared<Shared>())
{
    // Set before a call can start and not changed later, which is why runCall() reads it without
    // the mutex.
    shared_->context = std::move(context);
}

PluginRunner::~PluginRunner()
{
    // Both waits together last at most 1000 + 500 ms.
    shared_->children.terminateAll();
    if (waitForCalls(kTerminateGrace))
        return;
    shared_->children.killAll();
    if (waitForCalls(kKilledWait))
        return;
    std::size_t left = 0;
    {
        // An answer being delivered holds this mutex too, so it ends before the flag falls, and no
        // later one gets through.
        const std::lock_guard lock(shared_->mutex);
        shared_->answering = false;
        left = shared_->activeCalls;
    }
    host::logWarn(kTarget, "the program ends with " + std::to_string(left) + " plugin calls unanswered");
}

bool PluginRunner::waitForCalls(std::chrono::milliseconds limit)
{
    std::unique_lock lock(shared_->mutex);
    // Returns the predicate's value, so it is true at once when no call is active and false only
    // if calls are left at the limit.
    return shared_->idle.wait_for(lock, limit, [this] { return shared_->activeCalls == 0; });
}

void PluginRunner::invoke(PluginCall call, host::AnswerFn answer)
{
    {
        const std::lock_guard lock(shared_->mutex);
        // Counted before the thread exists; otherwise the destructor could see zero while a call
        // is about to begin.
        ++shared_->activeCalls;
    }
    const auto finished = [](Shared &shared) {
        const std::lock_guard lock(shared.mutex);
        if (--shared.activeCalls == 0)
            shared.idle.notify_all();
    };
    // The answer reaches the pages only while the program still waits for it.
    auto guarded = [shared = shared_, answer = std::move(answer)](host::CommandAnswer result) {
        // ANSWER runs with the mutex held, so it must not call invoke() on this runner from the
        // same thread: that locks the same mutex.
        const std::lock_guard lock(shared->mutex);
        if (shared->answering)
            answer(std::move(result));
    };
    try {
        // The thread captures its own shared_ptr and not the runner. GUARDED is copied, not moved,
        // because the handler below still needs it.
        std::thread([shared = shared_, finished, call = std::move(call), guarded] {
            runCall(*shared, call, guarded);
            finished(*shared);
        }).detach();
    } catch (const std::system_error &error) {
        // No thread was started, so the count is taken back here and the error is answered on the
        // caller's thread.
        finished(*shared_);
        guarded(host::CommandAnswer::error(std::string("Plugin process failed: ") + error.what()));
    }
}

// Not counted in activeCalls and not guarded by the answering flag: the destructor does not wait
// for it, so the runner must outlive this call.
void PluginRunner::run(const PluginCall &call, const host::AnswerFn &answer)
{
    runCall(*shared_, call, answer);
}

void PluginRunner::runCall(Shared &shared, const PluginCall &call, const host::AnswerFn &answer)
{
    const PluginRunnerContext &context = shared.context;
    const auto fail = [&](const std::string &text) { answer(host::CommandAnswer::error(text)); };
    // The payload carries clipboard contents (file paths): only its size is logged.
    const std::string payloadText = call.payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    host::logInfo(kTarget, "invoke_external_plugin: " + call.pluginId + ", " + call.pluginName + ", " + call.cmd +
                               ", " + byteCount(payloadText.size()));

    // Only a name of one component may reach the path: nothing outside the plugin's own folder runs.
    if (!utils::isPlainFolderName(call.pluginId))
        return fail("Invalid plugin id: " + utils::quotedName(call.pluginId));
    if (!utils::isPlainFolderName(call.pluginName))
        return fail("Invalid plugin executable name: " + utils::quotedName(call.pluginName));

    std::string program;
    try {
        program = pluginExecutablePath(utils::pluginRoot(context.pluginPath), call.pluginId, call.pluginName);
    } catch (const host::CommandError &error) {
        return fail(error.what());
    }
    const std::string document = pluginRequestDocument(call.cmd, call.payload);
    host::logInfo(kTarget, "plugin_path: " + program);
    // The same fallback goes to the log and to the plugin's environment.
    const std::string dataDir = context.dataDir.empty() ? "." : context.dataDir;
    host::logInfo(kTarget, "app_data_dir: " + dataDir);
    host::logInfo(kTarget, "log_path: " + context.logDir);

    std::unique_ptr<platform::PipedChild> child;
    try {
        child = platform::PipedChild::start(program, pluginEnvironment(dataDir, context.identifier, context.logDir),
                                            shared.children);
    } catch (const platform::PipedChild::StartError &error) {
        return fail(std::string("Failed to spawn plugin: ") + error.what());
    }

    // Must come before wait(): a child blocked on a full output pipe would not end until someone
    // reads it.
    auto exchange = child->exchange(document, kStdoutCap, kStderrCap);
    using Result = platform::PipedChild::Exchange::Result;
    if (exchange.result == Result::WriteFailed) {
        // The call ends now; this thread stays to reap the child once it has ended by itself.
        fail("Failed to write to plugin stdin: " + exchange.error);
        child.reset();
        return;
    }
    // A child ended by a signal gives the negated signal number, so SIGKILL shows as -9.
    int code = 0;
    try {
        code = child->wait();
    } catch (const std::exception &error) {
        return fail(std::string("Plugin process failed: ") + error.what());
    }
    if (exchange.result == Result::ReadFailed)
        return fail("Plugin process failed: " + exchange.error);
    // The exit's kill can close the outputs before it wakes the exchange: such a call ends as the
    // exit ends the others.
    if (code == -SIGKILL && shared.children.killedAll())
        return fail(std::string("Plugin process failed: ") + platform::PipedChild::kEndingError);
    // The sizes in these two messages are plain text; change them together with kStdoutCap and
    // kStderrCap.
    if (exchange.result == Result::StdoutTooLarge)
        return fail("Plugin process failed: more than 16 MiB on its standard output");
    if (exchange.result == Result::StderrTooLarge)
        return fail("Plugin process failed: more than 1 MiB on its standard error");

    // Looked up before the exit code is judged because the diagnostic prints it, but a non-zero
    // code wins: a plugin that exits with 3 after printing broken text is reported with code 3 and
    // its standard error.
    const auto fault = utils::firstInvalidUtf8(exchange.out);
    printDiagnostic("output：status " + std::to_string(code) + ", stdout " + byteCount(exchange.out.size()) +
                    ", stderr " + byteCount(exchange.err.size()));
    printDiagnostic("output.stdout：" + (fault ? fault->describe() : byteCount(exchange.out.size()) + " of UTF-8"));

    if (code != 0)
        return fail("Plugin exited with error (code " + std::to_string(code) +
                    "): " + host::replaceInvalidUtf8(exchange.err));
    if (fault)
        return fail("Invalid UTF-8 from plugin: " + fault->describe());
    // Copied into a string of its own, since the exchange's buffer goes when this function
    // returns.
    answer(host::CommandAnswer::success(std::string(extractJsonObject(exchange.out))));
}

} // namespace vellumine::windows
