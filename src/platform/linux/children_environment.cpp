/*
 * Hands out the environment for child processes: the snapshot if one was kept, otherwise the
 * process's variables as they are at the time of the call. Changes made to the own environment
 * after the snapshot therefore do not reach children.
 */
#include "platform/children_environment.h"

#include <optional>

extern char **environ;

namespace vellumine::platform {

namespace {

std::vector<std::string> current()
{
    std::vector<std::string> entries;
    for (char **entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// Written once, before any thread that reads it starts.
std::optional<std::vector<std::string>> &kept()
{
    static std::optional<std::vector<std::string>> environment;
    return environment;
}

} // namespace

void keepEnvironmentForChildren()
{
    kept() = current();
}

std::vector<std::string> environmentForChildren()
{
    return kept() ? *kept() : current();
}

} // namespace vellumine::platform
