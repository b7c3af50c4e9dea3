#include "host/web_host.h"

#include "host/app_scheme_handler.h"
#include "host/asset_scheme_handler.h"
#include "host/bridge_object.h"
#include "host/event_bus.h"
#include "host/web_window.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace vellumine::host {

WebHost::WebHost(const FrontEndAssets &assets, const Dispatcher &dispatcher, EventBus &events, QObject *parent)
    : QObject(parent), dispatcher_(dispatcher), events_(events), profile_(QWebEngineProfile::defaultProfile()),
      appScheme_(new AppSchemeHandler(assets, this)), assetScheme_(new AssetSchemeHandler(this))
{
    profile_->installUrlSchemeHandler(AppSchemeHandler::kScheme, appScheme_);
    profile_->installUrlSchemeHandler(AssetSchemeHandler::kScheme, assetScheme_);
    auto *settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);

    eventSink_ = events_.addSink([this](const HostEvent &event) {
        const QString name = QString::fromStdString(event.name);
        const QString payload = QString::fromStdString(
            event.payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        for (WebWindow *window : windows())
            if (!event.targetLabel || *event.targetLabel == window->label())
                window->bridge()->deliverEvent(name, payload, event.sourceLabel);
    });
}

WebHost::~WebHost()
{
    events_.removeSink(eventSink_);
}

void WebHost::registerSchemes()
{
    AppSchemeHandler::registerScheme();
    AssetSchemeHandler::registerScheme();
}

QUrl WebHost::appUrl(const QString &pathAndQuery)
{
    return QUrl(QStringLiteral("app://localhost") + pathAndQuery);
}

WebWindow *WebHost::createWindow(const QString &label, const QString &pathAndQuery, QSize size)
{
    if (window(label))
        return nullptr;
    auto *created = new WebWindow(label, profile_, dispatcher_);
    created->resize(size);
    created->setUrl(appUrl(pathAndQuery));
    windows_[label] = created;
    return created;
}

WebWindow *WebHost::window(const QString &label) const
{
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.data();
}

std::vector<WebWindow *> WebHost::windows() const
{
    std::vector<WebWindow *> open;
    for (const auto &[label, window] : windows_)
        if (window)
            open.push_back(window.data());
    return open;
}

} // namespace vellumine::host
