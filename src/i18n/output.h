#pragma once

#include <string_view>

namespace vellumine::i18n {

enum class LogLevel { Info, Warn, Error };

// Log targets, one per module.
inline constexpr std::string_view kLoaderTarget = "vellumine_lib::i18n::loader";
inline constexpr std::string_view kLoaderDefaultTarget = "vellumine_lib::i18n::loader_default";
inline constexpr std::string_view kLoaderPluginsTarget = "vellumine_lib::i18n::loader_plugins";
inline constexpr std::string_view kStateTarget = "vellumine_lib::i18n::state";
inline constexpr std::string_view kCommandsTarget = "vellumine_lib::i18n::commands";

// One line of the program's log.
void writeLog(LogLevel level, std::string_view target, std::string_view message);

// A plain progress line on standard output: no time, level or target, never in the log.
// TEXT is written as given; callers end it with "\n".
void printProgress(std::string_view text);

} // namespace vellumine::i18n
