#pragma once

#include <stdexcept>
#include <string>

namespace vellumine::host {

// Thrown by a command body: its message is the error text the calling page receives, unchanged.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace vellumine::host
