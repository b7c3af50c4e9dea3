#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vellumine::platform {

// Starts PROGRAM (looked up in PATH when it holds no "/") with ARGUMENTS in a session of its own,
// as a program of its own: default signal dispositions and no descriptor of this process but the
// standard three. The child is reaped on a thread of its own. Answers whether it started; ERROR
// receives the reason when it did not.
bool startDetachedProcess(const std::string &program, const std::vector<std::string> &arguments,
                          std::string *error = nullptr);

// How a detached start went within the moment it was watched.
struct WatchedStart {
    bool started = false;
    // Its exit code (or minus the signal that ended it) when it ended within the moment.
    std::optional<int> exitCode;
};

// The same start, watched for WITHIN: a program that answers by its exit code soon (a launcher)
// is heard, one that runs on is left to run and reaped on its own thread.
WatchedStart startDetachedProcessWatched(const std::string &program, const std::vector<std::string> &arguments,
                                         std::chrono::milliseconds within, std::string *error = nullptr);

// The same start, waited for: the program's exit code, or minus the signal that ended it. Nothing
// when it did not start; ERROR receives the reason.
std::optional<int> runProcessToEnd(const std::string &program, const std::vector<std::string> &arguments,
                                   std::string *error = nullptr);

} // namespace vellumine::platform
