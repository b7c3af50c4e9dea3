#pragma once

#include "host/app_page.h"
#include "host/page_revival.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QWebChannel;

namespace vellumine::host {

class BridgeObject;
class Dispatcher;
class HeldMessages;

// A frameless top-level window showing one page of the front end; its page draws the title bar.
// The page reaches the host through its own bridge object, which knows this window's label. A page
// whose render process ends (a crash, the out-of-memory killer) is shown again in a new page, within
// the bounds of PageRevival.
class WebWindow : public QWebEngineView {
    Q_OBJECT
public:
    WebWindow(const QString &label, QWebEngineProfile *profile, const Dispatcher &dispatcher, HeldMessages &held,
              AppPage::OpenOutside openOutside, QWidget *parent = nullptr);

    const QString &label() const { return label_; }
    BridgeObject *bridge() const { return bridge_; }

    // Told whenever the window gains or loses the focus.
    void setFocusListener(std::function<void(bool focused)> listener) { focusListener_ = std::move(listener); }

    // The page goes on as if shown while the window is hidden: the engine would otherwise slow its
    // timers to about one a second.
    void setRunsWhileHidden(bool runs);

    // Moves the frame's top-left corner to TOPLEFT and keeps it there for a moment: a window
    // manager may place a window anew when it maps it, after the program has placed it.
    void placeAt(QPoint topLeft);
    // The user takes over (a drag): a held place is let go.
    void releasePlace() { heldPlace_.reset(); }

    // Parked off screen, hidden, at start: nothing has placed the window for the user yet.
    bool isParked() const { return parked_; }
    void setParked(bool parked) { parked_ = parked; }

    // The window whose place on top this one shares: the first of the windows it was opened from
    // (empty for one opened natively). Its own wish to stay on top counts besides.
    const QString &stacksWith() const { return stacksWith_; }
    void setStacksWith(const QString &label) { stacksWith_ = label; }
    bool wantsOnTop() const { return wantsOnTop_; }
    void setWantsOnTop(bool onTop) { wantsOnTop_ = onTop; }

    // The program ends: a page whose render process ends from now on (a logout ends them all) is
    // not loaded again, nor is one waiting for its pause.
    void programEnds() { programEnds_ = true; }

signals:
    // The page's render process ended again and again: the page is left alone until the window is
    // shown anew.
    void pageGivenUp();

protected:
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // A page of the program's for this window, not loaded yet: its bridge, scripts and requests set up,
    // its render process followed.
    AppPage *makePage();
    // The page's render process ended: the window is blank, and nothing of it answers any more.
    void renderProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    // Shows what the ended page showed in a new page.
    void loadAgain();
    // Logs the process the page runs in when it is another than before.
    void notePageProcess(qint64 pid);

    QString label_;
    QWebEngineProfile *profile_;
    AppPage::OpenOutside openOutside_;
    QPointer<AppPage> page_;
    BridgeObject *bridge_;
    QWebChannel *channel_;
    std::function<void(bool)> focusListener_;
    bool runsWhileHidden_ = false;
    bool parked_ = false;
    QString stacksWith_;
    bool wantsOnTop_ = false;
    std::optional<QPoint> heldPlace_;
    QElapsedTimer heldSince_;
    PageRevival revival_;
    bool programEnds_ = false;
    qint64 pageProcess_ = 0;
};

} // namespace vellumine::host
