#pragma once

#include "host/application_context.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <map>

class QWebEngineProfile;

namespace vellumine::host {

class AppSchemeHandler;
class WebWindow;

// Our web-view framework's root: the engine profile with the program's schemes, and its windows.
class WebHost : public QObject {
    Q_OBJECT
public:
    explicit WebHost(const ApplicationContext &context, QObject *parent = nullptr);
    ~WebHost() override;

    static QUrl appUrl(const QString &pathAndQuery);

    // Creates a window by label; nothing when the label is already taken.
    WebWindow *createWindow(const QString &label, const QString &pathAndQuery, QSize size);
    WebWindow *window(const QString &label) const;

    const ApplicationContext &context() const { return context_; }

private:
    const ApplicationContext &context_;
    QWebEngineProfile *profile_;
    AppSchemeHandler *appScheme_;
    std::map<QString, QPointer<WebWindow>> windows_;
};

} // namespace vellumine::host
