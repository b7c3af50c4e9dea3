#pragma once

#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <string>

namespace vellumine::host {

class PathThreads;

// Serves local files at asset://localhost/<percent-encoded path>, within the asset scope, to the
// program's own pages only.
// The reply is the open file (an AssetFile), so the engine answers byte ranges by seeking it; the
// file is looked at, opened and read on the path threads, with the other work for its mount.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using ScopeCheck = std::function<bool(const std::string &path)>;

    explicit AssetSchemeHandler(QObject *parent = nullptr);

    // The configured asset scope; until it is set, no path passes.
    void setScopeCheck(ScopeCheck check) { scopeCheck_ = std::move(check); }
    // Where files are looked at, opened and read: a file on a hung mount must not hold the GUI
    // thread or the engine's, and with them every window. Until it is set, nothing is served.
    void setReadThreads(PathThreads *threads) { readThreads_ = threads; }

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    static constexpr const char *kScheme = "asset";
    static void registerScheme();

private:
    ScopeCheck scopeCheck_;
    PathThreads *readThreads_ = nullptr;
};

} // namespace vellumine::host
