#pragma once

#include "host/window_options.h"

#include <nlohmann/json.hpp>

#include <QPoint>

class QScreen;
class QWidget;

namespace vellumine::host {

// Flags, size limits, size and position of a window about to be shown.
void applyCreationOptions(QWidget &window, const WindowOptions &options);
void showWindow(QWidget &window, bool focus);

// Centres the window on the monitor it is on (the primary one when it is on none).
void centerWindow(QWidget &window);

// Physical pixels for the window's screen, as pages measure them.
double scaleFactorOf(const QWidget &window);
nlohmann::json physicalPoint(QPoint logical, double scale);
nlohmann::json monitorJson(const QScreen *screen);
QScreen *screenOf(const QWidget &window);

void setAlwaysOnTop(QWidget &window, bool onTop);
void setSkipTaskbar(QWidget &window, bool skip);

} // namespace vellumine::host
