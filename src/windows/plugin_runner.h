#pragma once

#include "host/command_table.h"
#include "platform/piped_child.h"
#include "utils/plugin_folder.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace vellumine::windows {

struct PluginRunnerContext {
    utils::PluginPathReader pluginPath;
    std::string dataDir;    // VELLUMINE_DATA_DIR; "." when empty
    std::string logDir;     // VELLUMINE_LOGS; may be empty
    std::string identifier; // VELLUMINE_IDENTIFIER
};

struct PluginCall {
    std::string pluginId;
    std::string pluginName;
    std::string cmd;
    nlohmann::json payload;
};

// Runs a plugin's executable once per call and answers what it printed, cut to its outermost JSON
// object. Each call has a thread of its own, so a plugin that never ends holds no shared worker.
class PluginRunner {
public:
    static constexpr std::size_t kStdoutCap = 16 * 1024 * 1024;
    static constexpr std::size_t kStderrCap = 1024 * 1024;
    // At exit: how long plugins have to end after SIGTERM, and how long their calls are waited for
    // after SIGKILL; short, since the whole program ends within 3 s.
    static constexpr std::chrono::milliseconds kTerminateGrace{1000};
    static constexpr std::chrono::milliseconds kKilledWait{500};

    explicit PluginRunner(PluginRunnerContext context);
    // Ends the plugins still running (their whole process groups: SIGTERM, then SIGKILL after
    // kTerminateGrace) and waits a bounded time for their calls; a call still running after that
    // answers nothing.
    ~PluginRunner();
    PluginRunner(const PluginRunner &) = delete;
    PluginRunner &operator=(const PluginRunner &) = delete;

    // Starts the call on its own thread; ANSWER is called from there, once.
    void invoke(PluginCall call, host::AnswerFn answer);

    // The whole call on the calling thread. A failed write answers before the child has been reaped.
    void run(const PluginCall &call, const host::AnswerFn &answer);

    std::size_t runningPlugins() const { return shared_->children.running(); }

private:
    // What the calls' threads use; a thread still running after the runner has gone keeps it.
    struct Shared {
        PluginRunnerContext context;
        platform::ChildRegistry children;
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t activeCalls = 0;
        // Cleared at exit once the runner stops waiting: later answers are dropped.
        bool answering = true;
    };
    static void runCall(Shared &shared, const PluginCall &call, const host::AnswerFn &answer);
    bool waitForCalls(std::chrono::milliseconds limit);

    std::shared_ptr<Shared> shared_;
};

} // namespace vellumine::windows
