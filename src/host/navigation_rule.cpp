/*
 * Sorts a URL into shown, handed to the desktop or refused; the top-level rule differs from the
 * new-window rule only in letting app content through first.
 */
#include "host/navigation_rule.h"

#include "host/app_origin.h"

#include <QStringList>

namespace vellumine::host {

namespace {

bool opensOutside(const QUrl &url)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                     QStringLiteral("tel")};
    // QUrl gives the scheme in lower case, so an exact match is enough.
    return url.isValid() && schemes.contains(url.scheme());
}

} // namespace

NavigationVerdict judgeTopLevelNavigation(const QUrl &url)
{
    if (isAppContent(url))
        return NavigationVerdict::Show;
    return judgeNewWindow(url);
}

NavigationVerdict judgeNewWindow(const QUrl &url)
{
    return opensOutside(url) ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
}

} // namespace vellumine::host
