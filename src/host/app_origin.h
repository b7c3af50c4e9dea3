#pragma once

#include <QUrl>

namespace vellumine::host {

// Whether URL is the program's own content: the app scheme on localhost with no port or user,
// either as an origin ("app://localhost", as a request's initiator) or as a page under it
// (plugin pages live there too, under /plugin-files/).
bool isAppContent(const QUrl &url);

} // namespace vellumine::host
