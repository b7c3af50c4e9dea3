#include "host/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace vellumine::host {

namespace {

void keepInside(QWidget &window, const QRect &area)
{
    QRect frame = window.frameGeometry();
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    window.move(frame.topLeft());
}

void setFlag(QWidget &window, Qt::WindowType flag, bool on)
{
    const bool wasVisible = window.isVisible();
    window.setWindowFlag(flag, on);
    // Changing a flag hides a shown window; bring it back as it was.
    if (wasVisible)
        window.show();
}

} // namespace

QScreen *screenOf(const QWidget &window)
{
    if (QScreen *screen = QGuiApplication::screenAt(window.frameGeometry().center()))
        return screen;
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

double scaleFactorOf(const QWidget &window)
{
    const QScreen *screen = screenOf(window);
    return screen ? screen->devicePixelRatio() : 1.0;
}

nlohmann::json physicalPoint(QPoint logical, double scale)
{
    return {{"x", std::lround(logical.x() * scale)}, {"y", std::lround(logical.y() * scale)}};
}

nlohmann::json monitorJson(const QScreen *screen)
{
    if (!screen)
        return nullptr;
    const double scale = screen->devicePixelRatio();
    const QRect geometry = screen->geometry();
    return {{"name", screen->name().toStdString()},
            {"position", physicalPoint(geometry.topLeft(), scale)},
            {"size", {{"width", std::lround(geometry.width() * scale)}, {"height", std::lround(geometry.height() * scale)}}},
            {"scaleFactor", scale}};
}

void centerWindow(QWidget &window)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

void applyCreationOptions(QWidget &window, const WindowOptions &options)
{
    Qt::WindowFlags flags = Qt::Window;
    if (!options.decorations)
        flags |= Qt::FramelessWindowHint;
    if (options.alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    if (options.skipTaskbar)
        flags |= Qt::Tool;
    window.setWindowFlags(flags);
    if (options.transparent)
        window.setAttribute(Qt::WA_TranslucentBackground);
    if (!options.title.isEmpty())
        window.setWindowTitle(options.title);

    const QSize size(int(std::lround(options.width)), int(std::lround(options.height)));
    window.resize(size);
    if (!options.resizable) {
        window.setFixedSize(size);
    } else {
        window.setMinimumSize(int(options.minWidth.value_or(0)), int(options.minHeight.value_or(0)));
        window.setMaximumSize(int(options.maxWidth.value_or(QWIDGETSIZE_MAX)), int(options.maxHeight.value_or(QWIDGETSIZE_MAX)));
    }

    if (options.x && options.y)
        window.move(int(std::lround(*options.x)), int(std::lround(*options.y)));
    else
        centerWindow(window);
    if (options.preventOverflow)
        if (const QScreen *screen = screenOf(window))
            keepInside(window, screen->availableGeometry());
}

void showWindow(QWidget &window, bool focus)
{
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    if (focus) {
        window.raise();
        window.activateWindow();
    }
}

void setAlwaysOnTop(QWidget &window, bool onTop)
{
    setFlag(window, Qt::WindowStaysOnTopHint, onTop);
}

void setSkipTaskbar(QWidget &window, bool skip)
{
    setFlag(window, Qt::Tool, skip);
}

} // namespace vellumine::host
