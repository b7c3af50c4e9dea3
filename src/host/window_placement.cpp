/*
 * Positions and shows windows in Qt's logical pixels, and describes screens to pages in physical
 * pixels. The position helpers work on the outer frame, because QWidget::move() places a top-level
 * window by its frame, and they hand back a top-left corner for the caller to apply.
 * applyCreationOptions() is meant to run before the window is shown, showWindow() or showForUser()
 * after it. Where a screen lookup yields null, the placing step is skipped.
 */
#include "host/window_placement.h"

#include "host/web_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace vellumine::host {

QRect outerGeometry(const QWidget &window)
{
    // A window manager's frame around a frameless window adds nothing, yet Qt may measure it while
    // the manager is still building it (a 1 x 1 frame after mapping): the window itself is its outside.
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return window.geometry();
    return window.frameGeometry();
}

namespace {

// Right and bottom are corrected before left and top, so a window larger than the area keeps its
// top-left corner in view. With an area from 0 to 999 and a frame 1200 wide at 100, the right edge
// moves to 999, the left becomes -200, and the last step brings it to 0.
QPoint keptInside(const QWidget &window, const QRect &area)
{
    QRect frame = outerGeometry(window);
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame.topLeft();
}

void keepInside(QWidget &window, const QRect &area)
{
    window.move(keptInside(window, area));
}

QPoint centredIn(const QWidget &window, const QRect &area)
{
    QRect frame = outerGeometry(window);
    frame.moveCenter(area.center());
    return frame.topLeft();
}

QScreen *screenUnderCursor()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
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

// The centre decides for a window that spans two screens. A centre on no screen falls back on the
// screen Qt has for the window, then on the primary one; the result can still be null when there
// is no screen.
QScreen *screenOf(const QWidget &window)
{
    if (QScreen *screen = QGuiApplication::screenAt(outerGeometry(window).center()))
        return screen;
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

double scaleFactorOf(const QWidget &window)
{
    const QScreen *screen = screenOf(window);
    return screen ? screen->devicePixelRatio() : 1.0;
}

// Rounds to the nearest whole pixel, halves away from zero: (10, 15) at scale 1.5 becomes (15,
// 23).
nlohmann::json physicalPoint(QPoint logical, double scale)
{
    return {{"x", std::lround(logical.x() * scale)}, {"y", std::lround(logical.y() * scale)}};
}

nlohmann::json monitorJson(const QScreen *screen)
{
    // A null pointer here becomes a JSON null, so callers can pass on a failed lookup unchecked.
    if (!screen)
        return nullptr;
    const double scale = screen->devicePixelRatio();
    const auto size = [scale](const QRect &rect) {
        return nlohmann::json{{"width", std::lround(rect.width() * scale)}, {"height", std::lround(rect.height() * scale)}};
    };
    const QRect geometry = screen->geometry();
    // The monitor less the panels and docks (the window manager's work area).
    const QRect workArea = screen->availableGeometry();
    return {{"name", screen->name().toStdString()},
            {"position", physicalPoint(geometry.topLeft(), scale)},
            {"size", size(geometry)},
            {"workArea", {{"position", physicalPoint(workArea.topLeft(), scale)}, {"size", size(workArea)}}},
            {"scaleFactor", scale}};
}

void centerWindow(QWidget &window)
{
    if (const QScreen *screen = screenOf(window))
        window.move(centredIn(window, screen->availableGeometry()));
}

bool showForUser(WebWindow &window, bool focus)
{
    // Read before the next line clears it, as it decides between centring and merely pulling the
    // window back.
    const bool parked = window.isParked();
    window.setParked(false);
    if (parked) {
        // Placed before mapping, so the window manager sees where it goes, and held there after.
        if (const QScreen *screen = screenUnderCursor())
            window.placeAt(centredIn(window, screen->availableGeometry()));
        showWindow(window, focus);
        return true;
    }
    showWindow(window, focus);
    // Measured after showing, so that the place the window really has is corrected; placeAt() is
    // left out when nothing would move.
    if (const QScreen *screen = screenOf(window)) {
        const QPoint inside = keptInside(window, screen->availableGeometry());
        if (inside != outerGeometry(window).topLeft())
            window.placeAt(inside);
    }
    return false;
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

    // The size is set before the position, since centring and the overflow check below both
    // measure the window.
    const QSize size(int(std::lround(options.width)), int(std::lround(options.height)));
    window.resize(size);
    // A fixed size sets minimum and maximum at once, so the given limits are not used for such a
    // window.
    if (!options.resizable) {
        window.setFixedSize(size);
    } else {
        window.setMinimumSize(int(options.minWidth.value_or(0)), int(options.minHeight.value_or(0)));
        window.setMaximumSize(int(options.maxWidth.value_or(QWIDGETSIZE_MAX)), int(options.maxHeight.value_or(QWIDGETSIZE_MAX)));
    }

    // Both coordinates are needed: x without y still centres the window.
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
    // show() would leave a minimised window minimised.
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
    // Without a native window there is nothing to tell the window manager yet, so the ordinary
    // flag change does.
    QWindow *handle = window.windowHandle();
    if (!handle) {
        setFlag(window, Qt::WindowStaysOnTopHint, onTop);
        return;
    }
    // Told to the window manager in place: the widget's own flag change would unmap the window
    // and map it again.
    const Qt::WindowFlags flags = window.windowFlags().setFlag(Qt::WindowStaysOnTopHint, onTop);
    // This only records the flags in the widget, and the next line passes them to the native
    // window. Without it, a later windowFlags() would report the old state and the next flag
    // change would undo this one.
    window.overrideWindowFlags(flags);
    handle->setFlags(flags);
}

void setSkipTaskbar(QWidget &window, bool skip)
{
    setFlag(window, Qt::Tool, skip);
}

} // namespace vellumine::host
