/*
 * Holds the program's web windows by label and joins each to an engine profile, the event bus and
 * the watcher that reports covered windows. Bus events reach the windows' bridges through one
 * sink; what happens to a window goes back out as bus events or as signals. A window's stacking is
 * settled before its options are applied, and its listeners and event filter are in place before
 * it gets its address and is shown. Destroyed windows leave null entries in the map, which lookups
 * treat as absent.
 */
#include "host/web_host.h"

#include "config/test_settings.h"
#include "host/app_scheme_handler.h"
#include "host/asset_scheme_handler.h"
#include "host/bridge_object.h"
#include "host/event_bus.h"
#include "host/held_messages.h"
#include "host/message_budget.h"
#include "host/web_window.h"
#include "host/window_placement.h"
#include "platform/desktop_opener.h"
#include "platform/window_cover.h"

#include <QEvent>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace vellumine::host {

namespace {

// The testing build may lower the bounds: "PAGE TOTAL OWN" in MiB.
MessageBudget *makeMessageBudget(QObject *parent)
{
    std::int64_t bounds[] = {MessageBudget::kPageBytes, MessageBudget::kTotalBytes, MessageBudget::kOwnBytes};
    const auto given = config::testSettingList(config::kTestMessageBudget);
    // Exactly three figures are needed; a shorter or longer list leaves the built-in bounds.
    if (given && given->size() == std::size(bounds)) {
        try {
            // Read into a second array first: with "64 x 8" the second figure throws, and the 64
            // already read must not reach the bounds.
            std::int64_t read[std::size(bounds)];
            for (std::size_t i = 0; i < std::size(bounds); ++i)
                read[i] = std::stoll(given->at(i)) << 20;
            std::copy(std::begin(read), std::end(read), std::begin(bounds));
        } catch (const std::exception &) {
            // Not numbers: the built-in bounds stay.
        }
    }
    return new MessageBudget(bounds[0], bounds[1], bounds[2], parent);
}

} // namespace

// Members are built in the order the header declares them: budget_ must stay ahead of held_, and
// held_ ahead of appScheme_, since each is dereferenced to build the next.
WebHost::WebHost(const FrontEndAssets &assets, const Dispatcher &dispatcher, EventBus &events,
                 platform::DesktopOpener &opener, QObject *parent)
    : QObject(parent), dispatcher_(dispatcher), events_(events), opener_(opener),
      profile_(QWebEngineProfile::defaultProfile()), budget_(makeMessageBudget(this)),
      held_(new HeldMessages(*budget_, this)),
      appScheme_(new AppSchemeHandler(assets, *held_, this)),
      assetScheme_(new AssetSchemeHandler(this))
{
    installSchemes(profile_);
    covers_ = platform::createWindowCoverWatcher();
    // The watcher knows native ids only, so the window is found by comparing. internalWinId() is
    // used because winId() would create a native window for one never shown.
    covers_->setListener([this](std::uint64_t id, bool covered) {
        for (WebWindow *window : windows())
            if (window->internalWinId() == WId(id))
                events_.emitTo(window->label(), kCoveredEvent, {{"covered", covered}});
    });
    eventSink_ = events_.addSink([this](const HostEvent &event) {
        const QString name = QString::fromStdString(event.name);
        for (WebWindow *window : windows())
            if (!event.targetLabel || *event.targetLabel == window->label()) {
                // With no target label this runs for each open window, so the event's undelivered
                // callback may be called more than once.
                auto undelivered = window->bridge()->deliverEvent(name, event.pagePayload, event.sourceLabel);
                if (undelivered && event.undelivered)
                    event.undelivered(std::move(*undelivered));
            }
    });
}

WebHost::~WebHost()
{
    // Deleting the windows below still emits window-destroyed on the bus; with the sink gone, this
    // host no longer passes it to windows in the middle of teardown.
    events_.removeSink(eventSink_);
    // Pages go before their profiles: the engine tears a page out of a profile released under it.
    for (WebWindow *window : windows())
        delete window;
}

// Handlers and settings belong to a profile, so each profile needs this before a window uses it.
// Both profiles share the same two handlers.
void WebHost::installSchemes(QWebEngineProfile *profile)
{
    profile->installUrlSchemeHandler(AppSchemeHandler::kScheme, appScheme_);
    profile->installUrlSchemeHandler(AssetSchemeHandler::kScheme, assetScheme_);
    auto *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

QWebEngineProfile *WebHost::privateProfile()
{
    // Off the record: nothing the page stores outlives the process.
    if (!privateProfile_) {
        // A profile built without a storage name is off the record. All incognito windows share
        // this one, and so its cookies.
        privateProfile_ = new QWebEngineProfile(this);
        installSchemes(privateProfile_);
    }
    return privateProfile_;
}

void WebHost::registerSchemes()
{
    AppSchemeHandler::registerScheme();
    AssetSchemeHandler::registerScheme();
}

QUrl WebHost::appUrl(const QString &pathAndQuery)
{
    return QUrl(QStringLiteral("app://localhost") + (pathAndQuery.startsWith('/') ? "" : "/") + pathAndQuery);
}

WebWindow *WebHost::createWindow(const WindowOptions &options, const QString &opener)
{
    if (window(options.label))
        return nullptr;
    auto openOutside = [this](const QUrl &url) {
        return opener_.openUrl(url.toString(QUrl::FullyEncoded).toStdString());
    };
    // Has no parent: it is deleted on close or by ~WebHost, not by the caller.
    auto *created = new WebWindow(options.label, options.incognito ? privateProfile() : profile_, dispatcher_,
                                  *held_, std::move(openOutside));
    created->setWantsOnTop(options.alwaysOnTop);
    // programEnds() reached only the windows open at the time; a later one must be told here.
    if (programEnds_)
        created->programEnds();
    // Chains are flattened: if a opens b and b opens c, both b and c record a. staysOnTop()
    // therefore needs a single lookup.
    if (const WebWindow *from = window(opener))
        created->setStacksWith(from->stacksWith().isEmpty() ? from->label() : from->stacksWith());
    WindowOptions applied = options;
    // Must follow setWantsOnTop() and setStacksWith(), which staysOnTop() reads.
    applied.alwaysOnTop = staysOnTop(*created);
    applyCreationOptions(*created, applied);
    const QString label = options.label;
    created->setFocusListener([this, label](bool focused) {
        events_.emitTo(label, "vellumine://focus-changed", {{"focused", focused}});
    });
    // The window is already being torn down here, so the label is a copy and the pointer serves
    // only as a key. This handler was connected before the one that emits the bus event, so
    // windowDestroyed comes first.
    connect(created, &QObject::destroyed, this, [this, label, created] {
        unwatchCover(created);
        emit windowDestroyed(label);
    });
    connect(created->bridge(), &BridgeObject::documentLeft, this, [this, label] { emit pageLeft(label); });
    const bool openedByPage = !opener.isEmpty();
    connect(created, &WebWindow::pageGivenUp, this, [this, label, created, openedByPage] {
        // Taken before close(), which sets the window's deletion going.
        const QString title = created->windowTitle().isEmpty() ? label : created->windowTitle();
        // A blank frameless window has no title bar to close it by.
        if (openedByPage)
            created->close();
        else
            created->hide();
        emit pageGivenUp(label, title);
    });
    // Watched from its first show: the native window exists only then, and may be made anew.
    created->installEventFilter(this);
    created->setUrl(appUrl(options.url));
    // Also refills the null entry left by a destroyed window of the same label.
    windows_[options.label] = created;
    // A page hears nothing of its own window being destroyed; the others are told, by label.
    connect(created, &QObject::destroyed, this, [this, label] {
        events_.emitEvent("vellumine://window-destroyed", {{"label", label.toStdString()}});
    });
    if (options.visible)
        showWindow(*created, options.focus);
    return created;
}

bool WebHost::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *shown = qobject_cast<WebWindow *>(watched); shown && shown->internalWinId()) {
            const std::uint64_t native = shown->internalWinId();
            // If the native id went from 41 to 57, 41 is unwatched before 57 replaces it;
            // otherwise nothing would remember to release 41.
            if (const auto known = watchedNative_.find(watched); known != watchedNative_.end() && known->second != native)
                unwatchCover(watched);
            watchedNative_[watched] = native;
            covers_->watch(native);
        }
    } else if (event->type() == QEvent::Hide) {
        // A hidden window need not be followed; with none shown, nothing is.
        unwatchCover(watched);
    }
    return QObject::eventFilter(watched, event);
}

// Does nothing for a window not watched, so a hide followed by destruction is fine. The pointer is
// never dereferenced.
void WebHost::unwatchCover(const QObject *window)
{
    const auto known = watchedNative_.find(window);
    if (known == watchedNative_.end())
        return;
    // Copied out first, as erase() invalidates the iterator.
    const std::uint64_t native = known->second;
    watchedNative_.erase(known);
    covers_->unwatch(native);
}

bool WebHost::staysOnTop(const WebWindow &window) const
{
    // Null when the window was opened natively or the first window is gone; then only its own wish
    // counts.
    const WebWindow *first = this->window(window.stacksWith());
    return window.wantsOnTop() || (first && first->wantsOnTop());
}

void WebHost::setAlwaysOnTop(WebWindow &window, bool onTop)
{
    window.setWantsOnTop(onTop);
    host::setAlwaysOnTop(window, staysOnTop(window));
    // In a chain a, b, c, both b and c are recorded under a: a change to a is applied to both, a
    // change to b to b alone. A window with its own wish stays on top even when a's is withdrawn.
    for (WebWindow *opened : windows())
        if (opened->stacksWith() == window.label())
            host::setAlwaysOnTop(*opened, staysOnTop(*opened));
}

WebWindow *WebHost::window(const QString &label) const
{
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.data();
}

void WebHost::programEnds()
{
    programEnds_ = true;
    for (WebWindow *window : windows())
        window->programEnds();
}

// A snapshot in label order, so callers may close or delete windows while looping without
// disturbing the map. The pointers are plain ones and should not be kept.
std::vector<WebWindow *> WebHost::windows() const
{
    std::vector<WebWindow *> open;
    for (const auto &[label, window] : windows_)
        if (window)
            open.push_back(window.data());
    return open;
}

} // namespace vellumine::host
