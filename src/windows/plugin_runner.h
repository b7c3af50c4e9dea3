#pragma once

#include "host/command_table.h"
#include "platform/piped_child.h"
#include "utils/plugin_folder.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstddef>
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

    explicit PluginRunner(PluginRunnerContext context);
    // Kills the plugins still running and waits until their calls have answered.
    ~PluginRunner();
    PluginRunner(const PluginRunner &) = delete;
    PluginRunner &operator=(const PluginRunner &) = delete;

    // Starts the call on its own thread; ANSWER is called from there, once.
    void invoke(PluginCall call, host::AnswerFn answer);

    // The whole call on the calling thread. A failed write answers before the child has been reaped.
    void run(const PluginCall &call, const host::AnswerFn &answer);

    std::size_t runningPlugins() const { return children_.running(); }

private:
    PluginRunnerContext context_;
    platform::ChildRegistry children_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t activeCalls_ = 0;
};

} // namespace vellumine::windows
