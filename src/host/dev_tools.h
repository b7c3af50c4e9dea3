#pragma once

namespace vellumine::host {

class WebWindow;

// Opens the web engine's developer tools for the window in a window of their own, or closes them.
void toggleDevTools(WebWindow &window);
void openDevTools(WebWindow &window);

} // namespace vellumine::host
