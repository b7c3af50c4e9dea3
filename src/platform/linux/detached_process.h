#pragma once

#include <string>
#include <vector>

namespace vellumine::platform {

// Starts PROGRAM (looked up in PATH when it holds no "/") with ARGUMENTS in a session of its own,
// as a program of its own: default signal dispositions and no descriptor of this process but the
// standard three. The child is reaped on a thread of its own. Answers whether it started; ERROR
// receives the reason when it did not.
bool startDetachedProcess(const std::string &program, const std::vector<std::string> &arguments,
                          std::string *error = nullptr);

} // namespace vellumine::platform
