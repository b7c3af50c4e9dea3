#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace vellumine::host {

class Dispatcher;

// The object a page talks to over its web channel. It knows its window's label and checks at every
// call and every event whether the page still shows the program's own content.
class BridgeObject : public QObject {
    Q_OBJECT
public:
    // Answers the address the window's page shows now.
    using PageUrl = std::function<QUrl()>;

    BridgeObject(const QString &label, PageUrl pageUrl, const Dispatcher &dispatcher, QObject *parent = nullptr);

    const QString &label() const { return label_; }

    // Sends an event to the page (GUI thread); nothing while it shows anything but the program's own
    // content.
    void deliverEvent(const QString &name, const QString &payloadJson, const QString &sourceLabel);

public slots:
    // ARGS_JSON is the arguments object as JSON text; the answer arrives through answered(id, ...).
    void invoke(int id, const QString &command, const QString &argsJson);

signals:
    void answered(int id, bool ok, const QString &valueJson);
    void eventArrived(const QString &name, const QString &payloadJson, const QString &sourceLabel);

private:
    bool showsOwnContent() const;

    QString label_;
    PageUrl pageUrl_;
    const Dispatcher &dispatcher_;
};

} // namespace vellumine::host
