#include "host/window_drawing.h"

#include "config/test_settings.h"
#include "host/engine_flags.h"
#include "platform/gpu_devices.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace vellumine::host {

namespace {

constexpr std::string_view kDisableGpu = "--disable-gpu";
constexpr const char *kGlIntegration = "QT_XCB_GL_INTEGRATION";
// What Qt says when the engine asks for its shared OpenGL context and OpenGL is kept out.
constexpr std::string_view kNoOpenGlWarning = "Cannot create platform OpenGL context";

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

bool machineHasGpuDevice()
{
    return platform::hasGpuDevice(config::testSetting(config::kTestDeviceFolder).value_or("/dev"));
}

// The renderer of an OpenGL context made for the question; none when none can be made.
std::optional<std::string> openGlRenderer()
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    std::optional<std::string> renderer;
    if (name)
        renderer = name;
    context.doneCurrent();
    return renderer;
}

QtMessageHandler forwardedMessages = nullptr;

void withoutNoOpenGlWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String(kNoOpenGlWarning.data(), qsizetype(kNoOpenGlWarning.size()))))
        return;
    if (forwardedMessages)
        forwardedMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

} // namespace

bool engineDrawsWithoutGpu(std::string_view engineFlags, const std::vector<std::string_view> &arguments)
{
    const auto flags = engineFlagTokens(engineFlags);
    if (std::find(flags.begin(), flags.end(), kDisableGpu) != flags.end())
        return true;
    for (const auto argument : arguments)
        if (argument == kDisableGpu)
            return true;
    return false;
}

bool isSoftwareOpenGl(std::string_view renderer)
{
    // Mesa's llvmpipe, softpipe and swrast, Chromium's SwiftShader, Windows' own fallbacks.
    constexpr std::string_view softwareNames[] = {"llvmpipe", "softpipe", "software rasterizer", "swiftshader",
                                                  "gdi generic", "basic render driver"};
    const std::string name = lowerCase(renderer);
    return std::any_of(std::begin(softwareNames), std::end(softwareNames),
                       [&name](std::string_view software) { return name.find(software) != std::string::npos; });
}

WindowDrawing::WindowDrawing(int argc, char **argv)
{
    const char *flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (engineDrawsWithoutGpu(flags ? flags : "", arguments) || !machineHasGpuDevice())
        drawInSoftware();
}

WindowDrawing::~WindowDrawing()
{
    finish();
}

// Without a GPU the engine hands over each frame as an image. Shown through OpenGL, which is then a
// software one too, every frame composed the whole window again: most of the CPU an idle shown
// window took. Drawn in software, a frame is one image copy.
void WindowDrawing::drawInSoftware()
{
    choice_ = Choice::Software;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Nothing draws through OpenGL then, yet the engine still asks Qt for a shared context, and a
    // software OpenGL keeps a thread per core for it. A user's own choice of Qt's OpenGL stands.
    if (!qEnvironmentVariableIsSet(kGlIntegration)) {
        qputenv(kGlIntegration, "none");
        withoutOpenGl_ = true;
        forwardedMessages = qInstallMessageHandler(withoutNoOpenGlWarning);
        previousMessages_ = forwardedMessages;
    }
}

void WindowDrawing::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (withoutOpenGl_) {
        qunsetenv(kGlIntegration);
        qInstallMessageHandler(previousMessages_);
        return;
    }
    if (choice_ != Choice::AskOpenGl)
        return;
    // A device node alone does not draw: a machine whose OpenGL is a software one has no GPU to use.
    const std::optional<std::string> renderer = openGlRenderer();
    if (!renderer || isSoftwareOpenGl(*renderer)) {
        choice_ = Choice::Software;
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    } else {
        choice_ = Choice::OpenGl;
    }
}

} // namespace vellumine::host
