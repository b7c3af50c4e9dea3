#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host {

// The engine's flags as QTWEBENGINE_CHROMIUM_FLAGS holds them: separated by blanks.
std::vector<std::string_view> engineFlagTokens(std::string_view flags);

// The flags the program adds to the user's own ones for its engine: the script engine told to let
// pages collect their garbage when they ask (gc()), as an idle page keeps the garbage of a large
// text for minutes otherwise, unless the user set script engine flags; and, with SANDBOXOFF, the
// sandbox off.
std::vector<std::string> ownEngineFlags(const std::vector<std::string_view> &userFlags, bool sandboxOff);

// FLAGS (QTWEBENGINE_CHROMIUM_FLAGS's text) with OWN added at its end.
std::string withFlagsAdded(std::string_view flags, const std::vector<std::string> &own);

// The engine refuses to start as root with its sandbox on: run as root (as a start-at-login entry
// of root's runs it), the program switches the sandbox off, unless the user said either way
// (QTWEBENGINE_DISABLE_SANDBOX).
bool switchesSandboxOffForRoot();

// The arguments the application object gets: the program's own, then the engine flags the program
// adds for itself. The engine reads its flags from what follows "--webEngineArgs" there or, while
// QTWEBENGINE_CHROMIUM_FLAGS is set, from that variable alone: then the flags are added to it, once,
// before the engine and its threads start, and it never changes again (getenv is not safe against a
// change while other threads run). The programs the program starts get the environment it was
// started with (platform::environmentForChildren), the arguments without these flags.
class EngineCommandLine {
public:
    // SANDBOXOFF: whether the sandbox is to go off (see switchesSandboxOffForRoot).
    EngineCommandLine(int argc, char **argv, bool sandboxOff = switchesSandboxOffForRoot());
    EngineCommandLine(const EngineCommandLine &) = delete;
    EngineCommandLine &operator=(const EngineCommandLine &) = delete;

    // For the application object, which keeps both for its whole life.
    int &argc() { return argc_; }
    char **argv() { return pointers_.data(); }
    // How many arguments at the end of the application object's are the program's own.
    int addedArguments() const { return added_; }
    bool switchedSandboxOff() const { return sandboxOff_; }

private:
    std::vector<std::string> arguments_;
    std::vector<char *> pointers_;
    int argc_ = 0;
    int added_ = 0;
    bool sandboxOff_ = false;
};

} // namespace vellumine::host
