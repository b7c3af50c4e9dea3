#include "host/app_page.h"

#include "host/app_origin.h"
#include "host/log.h"
#include "host/navigation_rule.h"

#include <QMetaObject>
#include <QWebEngineNewWindowRequest>

namespace vellumine::host {

namespace {
constexpr std::string_view kLogTarget = "vellumine_lib::host::navigation";
}

AppPage::AppPage(QWebEngineProfile *profile, const QString &label, OpenOutside openOutside, QObject *parent)
    : QWebEnginePage(profile, parent), label_(label), openOutside_(std::move(openOutside))
{
    // Not opened in: the request and the engine's new page are dropped once this returns.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        const QUrl url = request.requestedUrl();
        divert(url, judgeNewWindow(url) == NavigationVerdict::OpenOutside, "a new window for");
    });
    connect(this, &QWebEnginePage::urlChanged, this, &AppPage::returnIfLeft);
}

bool AppPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    // Frames inside a page are the page's policy's business; they never get the bridge.
    if (!isMainFrame)
        return true;
    const NavigationVerdict verdict = judgeTopLevelNavigation(url);
    if (verdict == NavigationVerdict::Show)
        return true;
    divert(url, verdict == NavigationVerdict::OpenOutside, "navigation to");
    return false;
}

// The engine does not ask before every navigation (about:blank commits without asking): a window
// that shows anything else anyway goes back to its page, instead of staying a dead blank window.
void AppPage::returnIfLeft(const QUrl &url)
{
    if (isAppContent(url)) {
        lastAppUrl_ = url;
        return;
    }
    if (url.isEmpty() || !lastAppUrl_.isValid())
        return;
    logWarn(kLogTarget, "window " + label_.toStdString() + " was led to an address of scheme " +
                            url.scheme().toStdString() + "; it goes back to its page");
    QMetaObject::invokeMethod(this, [this] { setUrl(lastAppUrl_); }, Qt::QueuedConnection);
}

void AppPage::divert(const QUrl &url, bool openable, const char *what)
{
    // The address itself stays out of the log: links often come from copied text.
    const std::string window = label_.toStdString();
    const std::string scheme = url.scheme().isEmpty() ? std::string("(none)") : url.scheme().toStdString();
    if (!openable) {
        logWarn(kLogTarget, "window " + window + ": refused " + what + " an address of scheme " + scheme);
        return;
    }
    logInfo(kLogTarget, "window " + window + ": " + what + " an address of scheme " + scheme +
                            " goes to the desktop's default handler");
    if (openOutside_ && !openOutside_(url))
        logWarn(kLogTarget, "the desktop has no default handler for an address of scheme " + scheme);
}

} // namespace vellumine::host
