#include "host/window_drawing.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdlib>

namespace vellumine::host {

namespace {

constexpr std::string_view kDisableGpu = "--disable-gpu";

bool namesDisableGpu(std::string_view flags)
{
    constexpr std::string_view blanks = " \t\n";
    for (std::size_t start = flags.find_first_not_of(blanks); start != std::string_view::npos;) {
        const std::size_t end = flags.find_first_of(blanks, start);
        if (flags.substr(start, end - start) == kDisableGpu)
            return true;
        start = flags.find_first_not_of(blanks, end);
    }
    return false;
}

} // namespace

bool engineDrawsWithoutGpu(std::string_view engineFlags, const std::vector<std::string_view> &arguments)
{
    if (namesDisableGpu(engineFlags))
        return true;
    for (const auto argument : arguments)
        if (argument == kDisableGpu)
            return true;
    return false;
}

void chooseWindowDrawing(int argc, char **argv)
{
    const char *flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Without a GPU the engine hands over each frame as an image. Shown through OpenGL, which is
    // then a software one too, every frame composed the whole window again: most of the CPU an idle
    // shown window took, for a 6-pixel pulse. Drawn in software, a frame is one image copy.
    if (engineDrawsWithoutGpu(flags ? flags : "", arguments))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace vellumine::host
