#include "host/web_window.h"

#include "host/bridge_object.h"
#include "host/bridge_script.h"
#include "host/dev_tools.h"
#include "host/log.h"
#include "host/page_request_stamp.h"

#include <QEvent>
#include <QMoveEvent>
#include <QTimer>
#include <QPointer>
#include <QShortcut>
#include <QShowEvent>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace vellumine::host {

namespace {

constexpr std::string_view kLogTarget = "vellumine_lib::host::window";

std::string statusName(QWebEnginePage::RenderProcessTerminationStatus status)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return "normally";
    case QWebEnginePage::AbnormalTerminationStatus:
        return "abnormally";
    case QWebEnginePage::CrashedTerminationStatus:
        return "crashed";
    case QWebEnginePage::KilledTerminationStatus:
        return "killed";
    }
    return "status " + std::to_string(int(status));
}

} // namespace

WebWindow::WebWindow(const QString &label, QWebEngineProfile *profile, const Dispatcher &dispatcher,
                     HeldMessages &held, AppPage::OpenOutside openOutside, QWidget *parent)
    : QWebEngineView(parent), label_(label), profile_(profile), openOutside_(std::move(openOutside))
{
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setContextMenuPolicy(Qt::NoContextMenu);
    setObjectName(label);

    // The window's, whatever page it shows.
    bridge_ = new BridgeObject(label, [this] { return page_ ? page_->url() : QUrl(); }, dispatcher, held, this);
    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("vellumine"), bridge_);
    setPage(makePage());

    // Every window toggles its developer tools; find and reload keys do nothing.
    auto *devTools = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+I")), this);
    connect(devTools, &QShortcut::activated, this, [this] { toggleDevTools(*this); });
}

AppPage *WebWindow::makePage()
{
    auto *page = new AppPage(profile_, label_, openOutside_, this);
    page_ = page;
    // Before the page is set: its first render process may start then.
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, page](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                // A page replaced already is done with.
                if (page == page_)
                    renderProcessEnded(status, exitCode);
            });
    // What the system's own records (the out-of-memory killer's, a crash report) name it by. The
    // engine tells of a new one only when a load is under way.
    connect(page, &QWebEnginePage::loadStarted, this, [this, page] { notePageProcess(page->renderProcessPid()); });
    connect(page, &QWebEnginePage::loadFinished, this, [this, page] { notePageProcess(page->renderProcessPid()); });
    page->setUrlRequestInterceptor(new PageRequestStamp(*bridge_, page));
    page->setWebChannel(channel_, QWebEngineScript::MainWorld);

    QWebEngineScript script;
    script.setName(QStringLiteral("vellumine-bridge"));
    script.setSourceCode(bridgeUserScript(label_));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
    return page;
}

void WebWindow::notePageProcess(qint64 pid)
{
    if (pid <= 0 || pid == pageProcess_)
        return;
    pageProcess_ = pid;
    logInfo(kLogTarget, "window " + label_.toStdString() + ": its page runs in process " + std::to_string(pid));
}

void WebWindow::renderProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    bridge_->documentEnded();
    const std::string ended = "window " + label_.toStdString() + ": its render process ended (" + statusName(status) +
                              ", exit code " + std::to_string(exitCode) + ")";
    if (programEnds_) {
        logInfo(kLogTarget, ended + "; the program is ending, its page is not loaded again");
        return;
    }
    const auto pause = revival_.ended(PageRevival::Clock::now());
    if (!pause) {
        logError(kLogTarget, ended + ", " + std::to_string(revival_.endsInARow()) +
                                 " times in a row; its page is not loaded again until the window is shown anew");
        emit pageGivenUp();
        return;
    }
    logWarn(kLogTarget, ended + "; its page loads again" +
                            (pause->count() > 0 ? " in " + std::to_string(pause->count()) + " ms" : std::string()));
    // Not from inside the engine's signal; a window closed meanwhile takes its timer with it.
    QTimer::singleShot(*pause, this, [this] {
        if (!revival_.givenUp() && !programEnds_)
            loadAgain();
    });
}

// Not the ended page loaded again: the engine does not always hand a page's scripts to the process
// that takes over from the one that ended, and such a page would stay without its bridge however
// often it loaded.
void WebWindow::loadAgain()
{
    QWebEnginePage *ended = page();
    // One that ended before its first address was shown has only the one asked for.
    const QUrl url = ended->url().isEmpty() ? ended->requestedUrl() : ended->url();
    AppPage *fresh = makePage();
    inspectNewPage(*this, *fresh);
    setPage(fresh);
    if (runsWhileHidden_ && !isVisible())
        fresh->setVisible(true);
    fresh->setUrl(url);
    ended->deleteLater();
}

void WebWindow::showEvent(QShowEvent *event)
{
    QWebEngineView::showEvent(event);
    if (!revival_.givenUp() || programEnds_)
        return;
    // Shown anew by the user: one more round.
    revival_.startAgain();
    logInfo(kLogTarget, "window " + label_.toStdString() + " is shown again; its page loads again");
    loadAgain();
}

void WebWindow::setRunsWhileHidden(bool runs)
{
    runsWhileHidden_ = runs;
    if (runs && !isVisible())
        page()->setVisible(true);
}

namespace {

// Long enough for a window manager to map and place the window, short enough that a user's own
// move right after it is not undone.
constexpr qint64 kHoldPlaceMs = 1500;

} // namespace

void WebWindow::placeAt(QPoint topLeft)
{
    heldPlace_ = topLeft;
    heldSince_.start();
    move(topLeft);
}

void WebWindow::moveEvent(QMoveEvent *event)
{
    QWebEngineView::moveEvent(event);
    if (!heldPlace_)
        return;
    if (heldSince_.elapsed() > kHoldPlaceMs) {
        heldPlace_.reset();
        return;
    }
    if (event->pos() != *heldPlace_)
        // Not from inside the event that reports the window manager's move.
        QTimer::singleShot(0, this, [this] {
            if (heldPlace_)
                move(*heldPlace_);
        });
}

void WebWindow::hideEvent(QHideEvent *event)
{
    QWebEngineView::hideEvent(event);
    if (runsWhileHidden_)
        page()->setVisible(true);
}

bool WebWindow::event(QEvent *event)
{
    if (focusListener_ && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        focusListener_(event->type() == QEvent::WindowActivate);
    return QWebEngineView::event(event);
}

} // namespace vellumine::host
