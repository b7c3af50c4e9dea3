#pragma once

#include "host/folder_route.h"
#include "host/front_end_assets.h"

#include <QWebEngineUrlSchemeHandler>

#include <string>
#include <vector>

namespace vellumine::host {

class HeldMessages;

// Serves app://localhost/ from the embedded front end, the folder routes from local folders, and the
// messages held for pages to fetch.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    AppSchemeHandler(const FrontEndAssets &assets, HeldMessages &held, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // Serves /PREFIX/<name>/<path> from the folder FOLDERFOR names, read at every request. Nothing
    // under the prefix falls back to the front end: what is not served there is not found.
    void addFolderRoute(std::string prefix, FolderForName folderFor);

    static constexpr const char *kScheme = "app";

    // Registers the scheme with the engine; must run before the application object exists.
    static void registerScheme();

private:
    struct FolderRoute {
        std::string prefix;
        FolderForName folderFor;
    };
    bool answerFromFolder(QWebEngineUrlRequestJob *job, std::string_view path) const;
    bool answerHeldMessage(QWebEngineUrlRequestJob *job, std::string_view path) const;

    const FrontEndAssets &assets_;
    HeldMessages &held_;
    std::vector<FolderRoute> folderRoutes_;
};

} // namespace vellumine::host
