#pragma once

#include <QWebEngineUrlRequestInterceptor>

#include <string>

namespace vellumine::host {

// Marks a page's requests for the messages held for it with the page's key, which the page's own
// scripts never see: the app scheme answers a held message only to the page it was sent to.
class PageRequestStamp : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    PageRequestStamp(std::string pageKey, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    QByteArray pageKey_;
};

} // namespace vellumine::host
