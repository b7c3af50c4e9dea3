#pragma once

#include <string_view>
#include <vector>

namespace vellumine::host {

// Whether the engine is told to draw without a GPU: "--disable-gpu" among the engine's flags
// (QTWEBENGINE_CHROMIUM_FLAGS) or among the program's own arguments, which the engine reads too.
bool engineDrawsWithoutGpu(std::string_view engineFlags, const std::vector<std::string_view> &arguments);

// Picks how windows put the engine's frames on screen; must run before the first window exists.
void chooseWindowDrawing(int argc, char **argv);

} // namespace vellumine::host
