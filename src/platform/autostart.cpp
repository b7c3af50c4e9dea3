/*
 * Builds the text of a login entry and keeps it as a file whose presence is the whole on/off
 * state. The command line passes through two layers: execArgument quotes each argument, then
 * escapedValue escapes the joined line. enable writes the finished text to a temporary file and
 * renames it into place, and disable removes the entry.
 */
#include "platform/autostart.h"

#include "config/app_identity.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace vellumine::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// An argument is quoted when it is empty or holds a reserved character: a b becomes "a b", and an
// empty one becomes a pair of quotes, so it still counts as an argument. "%" is not in the
// reserved set, so 50% stays unquoted and becomes 50%%.
std::string execArgument(const std::string &argument)
{
    std::string quoted;
    if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (const char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // "%" starts a field code; a literal one is doubled.
    std::string result;
    for (const char c : quoted) {
        result += c;
        if (c == '%')
            result += '%';
    }
    return result;
}

// The escapes of a desktop-entry string value, applied after the Exec quoting.
std::string escapedValue(const std::string &text)
{
    // Works on text already quoted, so backslashes add up: the argument a\b is quoted as "a\\b"
    // and leaves here as "a\\\\b". A reader undoes this layer first, then the quoting.
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A relative or empty XDG_CONFIG_HOME is ignored and the folder under HOME is used.
fs::path configHome()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute())
        return xdg;
    const char *home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".config";
}

// Empty when the link cannot be read; enable refuses an empty path.
std::string runningExecutable()
{
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.string();
}

} // namespace

std::string desktopExecValue(const std::vector<std::string> &arguments)
{
    std::string line;
    for (const auto &argument : arguments) {
        // Even an empty argument adds two quotes, so the line is empty only before the first.
        if (!line.empty())
            line += ' ';
        line += execArgument(argument);
    }
    return escapedValue(line);
}

Autostart::Autostart(std::string executable, std::vector<std::string> launchArguments, fs::path entryFile)
    : executable_(std::move(executable)), launchArguments_(std::move(launchArguments)), entryFile_(std::move(entryFile))
{
}

Autostart Autostart::forThisProgram(std::vector<std::string> launchArguments)
{
    return Autostart(runningExecutable(), std::move(launchArguments),
                     configHome() / "autostart" / (std::string(config::kIdentifier) + ".desktop"));
}

bool Autostart::isEnabled() const
{
    // An error while looking counts as not enabled instead of throwing.
    std::error_code error;
    return fs::is_regular_file(entryFile_, error);
}

std::string Autostart::entryText() const
{
    std::vector<std::string> command{executable_};
    command.insert(command.end(), launchArguments_.begin(), launchArguments_.end());
    const std::string name(config::kProductName);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + name + "\n"
           "Comment=Starts " + name + " at login\n"
           "Exec=" + desktopExecValue(command) + "\n"
           "StartupNotify=false\n"
           "Terminal=false\n";
}

void Autostart::enable() const
{
    // Only builds the exception; each caller throws it.
    const auto fail = [this](const std::string &reason) {
        return std::runtime_error("could not write the autostart entry " + entryFile_.string() + ": " + reason);
    };
    // Checked before anything on disk is touched.
    if (executable_.empty())
        throw fail("the program's own path is unknown");
    std::error_code error;
    fs::create_directories(entryFile_.parent_path(), error);
    if (error)
        throw fail(error.message());

    // Written beside the entry and renamed over it, so a session never reads half an entry.
    const fs::path temporary = entryFile_.string() + ".tmp-" + std::to_string(::getpid());
    {
        // The process id in the name keeps two running copies off each other's temporary file. The
        // enclosing block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << entryText();
        // Buffered text may fail only when it is written out, so the flush comes before the check.
        out.flush();
        if (!out) {
            fs::remove(temporary, error);
            throw fail("writing failed");
        }
    }
    fs::rename(temporary, entryFile_, error);
    if (error) {
        // A second error code, so that the cleanup does not overwrite the reason the rename
        // failed.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw fail(error.message());
    }
}

void Autostart::disable() const
{
    std::error_code error;
    // A missing file is no error for remove, so disabling twice succeeds.
    fs::remove(entryFile_, error);
    if (error)
        throw std::runtime_error("could not remove the autostart entry " + entryFile_.string() + ": " + error.message());
}

} // namespace vellumine::platform
