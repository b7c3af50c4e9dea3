#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <map>
#include <vector>

class QWebEngineProfile;

namespace vellumine::host {

class AppSchemeHandler;
class AssetSchemeHandler;
class Dispatcher;
class EventBus;
class FrontEndAssets;
class WebWindow;

// Our web-view framework's root: the engine profile with the program's schemes, and its windows.
class WebHost : public QObject {
    Q_OBJECT
public:
    WebHost(const FrontEndAssets &assets, const Dispatcher &dispatcher, EventBus &events, QObject *parent = nullptr);
    ~WebHost() override;

    static QUrl appUrl(const QString &pathAndQuery);
    // Registers app: and asset: with the engine; must run before the application object exists.
    static void registerSchemes();

    // Creates a window by label; nothing when the label is already taken.
    WebWindow *createWindow(const QString &label, const QString &pathAndQuery, QSize size);
    WebWindow *window(const QString &label) const;
    std::vector<WebWindow *> windows() const;

private:
    const Dispatcher &dispatcher_;
    EventBus &events_;
    QWebEngineProfile *profile_;
    AppSchemeHandler *appScheme_;
    AssetSchemeHandler *assetScheme_;
    std::map<QString, QPointer<WebWindow>> windows_;
    int eventSink_ = 0;
};

} // namespace vellumine::host
