#pragma once

#include "host/window_options.h"

#include <nlohmann/json.hpp>

#include <QPoint>
#include <QRect>

class QScreen;
class QWidget;

namespace vellumine::host {

// Flags, size limits, size and position of a window about to be shown.
void applyCreationOptions(QWidget &window, const WindowOptions &options);
void showWindow(QWidget &window, bool focus);

// Centres the window on the monitor it is on (the primary one when it is on none).
void centerWindow(QWidget &window);

class WebWindow;

// Shows WINDOW to the user, wherever the window manager put it on mapping: still parked off
// screen from the start, it is centred on the screen under the cursor (or the primary screen);
// otherwise a window standing off its screen is brought back onto it. Answers whether it centred.
bool showForUser(WebWindow &window, bool focus);

// The frame's geometry; for a frameless window its own.
QRect outerGeometry(const QWidget &window);

// Physical pixels for the window's screen, as pages measure them.
double scaleFactorOf(const QWidget &window);
nlohmann::json physicalPoint(QPoint logical, double scale);
nlohmann::json monitorJson(const QScreen *screen);
QScreen *screenOf(const QWidget &window);

void setAlwaysOnTop(QWidget &window, bool onTop);
void setSkipTaskbar(QWidget &window, bool skip);

} // namespace vellumine::host
