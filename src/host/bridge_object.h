#pragma once

#include "host/large_strings.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace vellumine::host {

class Dispatcher;
class HeldMessages;

// The object a page talks to over its web channel. It knows its window's label and checks at every
// call and every event whether the page still shows the program's own content.
//
// Large texts stay out of the channel, which converts each one several times on the GUI thread. A
// large event or answer is held for the page to fetch: its signal carries a small description
// instead, `{"json": TEXT}` or `{"jsonTicket": T}` for the JSON text, and `"texts": [[POINTER, T1,
// T2, ...], ...]` for the long strings left out of it, each in parts. A page sends large arguments
// in pieces, a few at a time as they are answered: text 0 is the JSON text, the others the long
// strings left out of it; they are read off the GUI thread once whole.
class BridgeObject : public QObject {
    Q_OBJECT
public:
    // Answers the address the window's page shows now.
    using PageUrl = std::function<QUrl()>;

    BridgeObject(const QString &label, PageUrl pageUrl, const Dispatcher &dispatcher, HeldMessages &held,
                 QObject *parent = nullptr);

    const QString &label() const { return label_; }

    // Sends an event to the page (GUI thread); nothing while it shows anything but the program's own
    // content.
    void deliverEvent(const QString &name, const SplitJson &payload, const QString &sourceLabel);

public slots:
    // ARGS_JSON is the arguments object as JSON text; the answer arrives through answered(id, ...).
    void invoke(int id, const QString &command, const QString &argsJson);
    // Large arguments: the pieces of each text in order, then the call with the JSON array of the
    // pointers where texts 1, 2, ... go.
    void appendText(int id, int index, const QString &piece);
    void invokeWithTexts(int id, const QString &command, const QString &pointersJson);
    // The page does not fetch this ticket.
    void releaseHeld(const QString &ticket);

signals:
    void answered(int id, bool ok, const QString &valueJson);
    void heldAnswered(int id, bool ok, const QString &heldJson);
    void eventArrived(const QString &name, const QString &payloadJson, const QString &sourceLabel);
    void heldEventArrived(const QString &name, const QString &heldJson, const QString &sourceLabel);

private:
    bool showsOwnContent() const;
    void dispatchCall(int id, const QString &command, nlohmann::json args);
    void answerCall(int id, bool ok, const SplitJson &value);
    // Holds VALUE for the page and answers its description.
    QString hold(const SplitJson &value);

    struct Texts {
        std::vector<QString> texts;
        std::chrono::steady_clock::time_point last;
    };

    QString label_;
    PageUrl pageUrl_;
    const Dispatcher &dispatcher_;
    HeldMessages &held_;
    std::map<int, Texts> unfinishedCalls_;
};

} // namespace vellumine::host
