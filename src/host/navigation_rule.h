#pragma once

#include <QUrl>

namespace vellumine::host {

enum class NavigationVerdict {
    Show,        // load it in the window
    OpenOutside, // hand it to the desktop's default handler instead
    Refuse,      // drop it
};

// A window's top level only ever shows the program's own pages. Web, mail and phone addresses go
// to the desktop's handler, as a link meant for a new window does; anything else is refused.
NavigationVerdict judgeTopLevelNavigation(const QUrl &url);

// A page never opens a window of the engine's own: web, mail and phone addresses go to the
// desktop's handler, anything else (the program's own pages included) is refused.
NavigationVerdict judgeNewWindow(const QUrl &url);

} // namespace vellumine::host
