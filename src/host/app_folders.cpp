/*
 * Works out the program's folders from the environment and the executable's place, building paths
 * as text without creating or checking anything on disk.
 */
#include "host/app_folders.h"

#include <cstdlib>

namespace vellumine::host {

namespace {

// An unset variable reads as empty, since a std::string must not be built from null.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Strips repeated slashes but keeps a lone root: "/home/a//" becomes "/home/a", and "/" stays.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An XDG base folder: the variable when it holds an absolute path, else the default under home.
std::string xdgFolder(const char *variable, const std::string &home, const char *fallback)
{
    const std::string value = environment(variable);
    // A relative value is ignored just like an unset one.
    if (!value.empty() && value.front() == '/')
        return withoutTrailingSlash(value);
    return home + "/" + fallback;
}

} // namespace

AppFolders AppFolders::fromEnvironment(const std::string &identifier, const std::string &executableDir)
{
    AppFolders folders;
    folders.home = withoutTrailingSlash(environment("HOME"));
    folders.data = xdgFolder("XDG_DATA_HOME", folders.home, ".local/share") + "/" + identifier;
    folders.localData = xdgFolder("XDG_STATE_HOME", folders.home, ".local/state") + "/" + identifier;
    folders.config = xdgFolder("XDG_CONFIG_HOME", folders.home, ".config") + "/" + identifier;
    folders.resource = withoutTrailingSlash(executableDir) + "/resources";
    // Built from localData, which therefore has to be set first.
    folders.log = folders.localData + "/logs";
    return folders;
}

} // namespace vellumine::host
