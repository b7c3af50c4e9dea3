#pragma once

class QWebEnginePage;

namespace vellumine::host {

class WebWindow;

// Opens the web engine's developer tools for the window in a window of their own, or closes them.
void toggleDevTools(WebWindow &window);
void openDevTools(WebWindow &window);
// The window shows PAGE from now on: its developer tools, when open, inspect that one.
void inspectNewPage(WebWindow &window, QWebEnginePage &page);

} // namespace vellumine::host
