#pragma once

#include <QtGlobal>

#include <string_view>
#include <vector>

namespace vellumine::host {

// Whether the engine is told to draw without a GPU: "--disable-gpu" among the engine's flags
// (QTWEBENGINE_CHROMIUM_FLAGS) or among the program's own arguments, which the engine reads too.
bool engineDrawsWithoutGpu(std::string_view engineFlags, const std::vector<std::string_view> &arguments);

// Whether an OpenGL renderer's name (GL_RENDERER) is that of a software rasteriser.
bool isSoftwareOpenGl(std::string_view renderer);

// Picks how the windows put the engine's frames on screen: through OpenGL where the machine draws
// with a GPU, else in Qt Quick's software renderer. Made before the application object, finished
// right after it and before the first window.
class WindowDrawing {
public:
    WindowDrawing(int argc, char **argv);
    ~WindowDrawing();
    WindowDrawing(const WindowDrawing &) = delete;
    WindowDrawing &operator=(const WindowDrawing &) = delete;

    // Asks OpenGL where the devices could not tell; needs the application object.
    void finish();

private:
    enum class Choice { Software, OpenGl, AskOpenGl };

    void drawInSoftware();

    Choice choice_ = Choice::AskOpenGl;
    // Set while Qt is kept from loading OpenGL; the programs started later must not inherit it.
    bool withoutOpenGl_ = false;
    QtMessageHandler previousMessages_ = nullptr;
    bool finished_ = false;
};

} // namespace vellumine::host
