#pragma once

#include "host/front_end_assets.h"

#include <QWebEngineUrlSchemeHandler>

namespace vellumine::host {

// Serves app://localhost/ from the embedded front end.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    AppSchemeHandler(const FrontEndAssets &assets, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    static constexpr const char *kScheme = "app";

    // Registers the scheme with the engine; must run before the application object exists.
    static void registerScheme();

private:
    const FrontEndAssets &assets_;
};

} // namespace vellumine::host
