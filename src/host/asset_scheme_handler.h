#pragma once

#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <string>

namespace vellumine::host {

// Serves local files at asset://localhost/<percent-encoded path>, within the asset scope, to the
// program's own pages only.
// The reply is the open file itself, so the engine answers byte ranges by seeking it.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using ScopeCheck = std::function<bool(const std::string &path)>;

    explicit AssetSchemeHandler(QObject *parent = nullptr);

    // The configured asset scope; until it is set, no path passes.
    void setScopeCheck(ScopeCheck check) { scopeCheck_ = std::move(check); }
    // Where files are looked at and opened: a file on a hung mount must not hold the GUI thread,
    // and with it every window. Until it is set, on the GUI thread.
    void setReadThreads(QThreadPool *pool) { readThreads_ = pool; }

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    static constexpr const char *kScheme = "asset";
    static void registerScheme();

private:
    ScopeCheck scopeCheck_;
    QThreadPool *readThreads_ = nullptr;
};

} // namespace vellumine::host
