#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host {

// The engine's flags as QTWEBENGINE_CHROMIUM_FLAGS holds them: separated by blanks.
std::vector<std::string_view> engineFlagTokens(std::string_view flags);

// FLAGS with the script engine told to let pages collect their garbage when they ask (gc()): an
// idle page keeps the garbage of a large text for minutes otherwise. A user's own script engine
// flags stand as they are.
std::string withPageGarbageCollection(std::string_view flags);

class EngineEnvironment;

// Sets the engine's flags for this process; before the engine starts.
void letPagesCollectGarbage(EngineEnvironment &environment);

// The engine refuses to start as root with its sandbox on: run as root (as a start-at-login entry
// of root's runs it), the program switches the sandbox off, unless the user said either way.
void switchSandboxOffForRoot(EngineEnvironment &environment);

} // namespace vellumine::host
