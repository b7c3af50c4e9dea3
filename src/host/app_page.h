#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

namespace vellumine::host {

// A window's page, confined to the program's own content: it never leaves app://localhost and
// never opens a window of the engine's own (see navigation_rule.h).
class AppPage : public QWebEnginePage {
    Q_OBJECT
public:
    // Hands an address to the desktop's default handler; false when none took it.
    using OpenOutside = std::function<bool(const QUrl &)>;

    AppPage(QWebEngineProfile *profile, const QString &label, OpenOutside openOutside, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void divert(const QUrl &url, bool openable, const char *what);
    void returnIfLeft(const QUrl &url);

    QString label_;
    OpenOutside openOutside_;
    // The last of the program's pages shown, where a window that was led away anyway goes back to.
    QUrl lastAppUrl_;
};

} // namespace vellumine::host
