#pragma once

#include "host/window_options.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <map>
#include <memory>
#include <vector>

class QWebEngineProfile;

namespace vellumine::platform {
class DesktopOpener;
class WindowCoverWatcher;
}

namespace vellumine::host {

class AppSchemeHandler;
class AssetSchemeHandler;
class Dispatcher;
class EventBus;
class FrontEndAssets;
class HeldMessages;
class MessageBudget;
class WebWindow;

// Our web-view framework's root: the engine profiles with the program's schemes, and its windows.
class WebHost : public QObject {
    Q_OBJECT
public:
    // OPENER takes the web, mail and phone addresses that pages try to show or open in a new window.
    WebHost(const FrontEndAssets &assets, const Dispatcher &dispatcher, EventBus &events,
            platform::DesktopOpener &opener, QObject *parent = nullptr);
    ~WebHost() override;

    static QUrl appUrl(const QString &pathAndQuery);
    // Registers app: and asset: with the engine; must run before the application object exists.
    static void registerSchemes();

    // Creates a window by label; nothing when the label is already taken. Shows it when visible.
    // A window opened from OPENER (a window's label) stays on top while the window that began
    // that chain of openers does, so it never opens or hides behind it.
    WebWindow *createWindow(const WindowOptions &options, const QString &opener = {});
    // WINDOW's own wish; the windows opened from it follow.
    void setAlwaysOnTop(WebWindow &window, bool onTop);
    WebWindow *window(const QString &label) const;
    std::vector<WebWindow *> windows() const;
    // The program ends: no window loads its page again after its render process ended.
    void programEnds();

    AppSchemeHandler &appScheme() const { return *appScheme_; }
    AssetSchemeHandler &assetScheme() const { return *assetScheme_; }

    // The event a window hears when another window comes to cover all of it and when none does any
    // more: {covered}. Its page need not draw what nobody sees.
    static constexpr const char *kCoveredEvent = "vellumine://window-covered";

signals:
    // A window has been destroyed (closed, or gone with the program).
    void windowDestroyed(const QString &label);
    // The document a window showed is gone (replaced, or ended with its render process), the window
    // stays: what was kept for it may go.
    void pageLeft(const QString &label);
    // A window's page kept ending and is left alone: a window a page opened is closed (it can be
    // opened again), one the program opened itself hidden (its page loads again once it is shown).
    // TITLE is the window's title as the user knows it.
    void pageGivenUp(const QString &label, const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWebEngineProfile *privateProfile();
    // Its own wish, or the wish of the window it stacks with.
    bool staysOnTop(const WebWindow &window) const;
    void installSchemes(QWebEngineProfile *profile);
    void unwatchCover(const QObject *window);

    const Dispatcher &dispatcher_;
    EventBus &events_;
    platform::DesktopOpener &opener_;
    QWebEngineProfile *profile_;
    QWebEngineProfile *privateProfile_ = nullptr;
    MessageBudget *budget_;
    HeldMessages *held_;
    AppSchemeHandler *appScheme_;
    AssetSchemeHandler *assetScheme_;
    std::map<QString, QPointer<WebWindow>> windows_;
    std::unique_ptr<platform::WindowCoverWatcher> covers_;
    // The shown windows the cover watcher watches, by their native window at the time.
    std::map<const QObject *, std::uint64_t> watchedNative_;
    int eventSink_ = 0;
    bool programEnds_ = false;
};

} // namespace vellumine::host
