#include "host/web_host.h"

#include "host/app_scheme_handler.h"
#include "host/web_window.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace vellumine::host {

WebHost::WebHost(const ApplicationContext &context, QObject *parent)
    : QObject(parent), context_(context), profile_(QWebEngineProfile::defaultProfile()),
      appScheme_(new AppSchemeHandler(*context.assets, this))
{
    profile_->installUrlSchemeHandler(AppSchemeHandler::kScheme, appScheme_);
    auto *settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

WebHost::~WebHost() = default;

QUrl WebHost::appUrl(const QString &pathAndQuery)
{
    return QUrl(QStringLiteral("app://localhost") + pathAndQuery);
}

WebWindow *WebHost::createWindow(const QString &label, const QString &pathAndQuery, QSize size)
{
    if (window(label))
        return nullptr;
    auto *created = new WebWindow(label, profile_);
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

} // namespace vellumine::host
