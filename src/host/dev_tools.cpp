/*
 * Shows the engine's developer tools in a top-level view owned by the inspected window. No pointer
 * to it is kept: the functions find the view by its object name, and toggling it off only hides
 * it.
 */
#include "host/dev_tools.h"

#include "host/web_window.h"

#include <QPointer>
#include <QWebEnginePage>

namespace vellumine::host {

namespace {

QWebEngineView *devToolsViewOf(WebWindow &window)
{
    return window.findChild<QWebEngineView *>(QStringLiteral("devtools"), Qt::FindDirectChildrenOnly);
}

} // namespace

void openDevTools(WebWindow &window)
{
    QWebEngineView *view = devToolsViewOf(window);
    if (!view) {
        // A child object, but a window of its own: it goes away with the inspected window.
        view = new QWebEngineView(&window);
        // devToolsViewOf finds the view by this name; without it, each opening would build another
        // one.
        view->setObjectName(QStringLiteral("devtools"));
        view->setWindowFlag(Qt::Window);
        view->setWindowTitle(QStringLiteral("Developer tools: ") + window.label());
        view->resize(900, 650);
        window.page()->setDevToolsPage(view->page());
    }
    view->show();
    view->raise();
}

void inspectNewPage(WebWindow &window, QWebEnginePage &page)
{
    // A hidden view is moved to the new page too, so showing it later inspects the right one.
    if (QWebEngineView *view = devToolsViewOf(window))
        page.setDevToolsPage(view->page());
}

void toggleDevTools(WebWindow &window)
{
    QWebEngineView *view = devToolsViewOf(window);
    if (view && view->isVisible())
        view->hide();
    else
        openDevTools(window);
}

} // namespace vellumine::host
