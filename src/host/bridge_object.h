#pragma once

#include "host/large_strings.h"
#include "host/parsed_json_size.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellumine::host {

class Dispatcher;
class HeldMessages;

// The object a page talks to over its web channel (the protocol: bridge_transport.h). It knows its
// window's label and checks at every call and every event whether the page still shows the
// program's own content.
//
// A page's calls take effect in the order it made them: a call is dispatched once the calls before
// it have arrived whole and the one running before it has answered (or, waiting on a user's path or
// the world outside, started); a short call that gives up the page's own work (CommandLane::Ahead)
// goes at once. What a call takes (its texts and what parsing them makes, short call or pieced)
// counts against the document's budget until it has answered. A running call is told when its
// document has gone (CallContext::pageLeft).
class BridgeObject : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    // Answers the address the window's page shows now.
    using PageUrl = std::function<QUrl()>;

    // A call whose pieces stop arriving for this long is given up (its document was replaced, or
    // the page stopped sending), so that the calls behind it go on.
    static constexpr std::chrono::seconds kUnfinishedCallKept{60};

    BridgeObject(const QString &label, PageUrl pageUrl, const Dispatcher &dispatcher, HeldMessages &held,
                 QObject *parent = nullptr);
    ~BridgeObject() override;

    const QString &label() const { return label_; }
    // The secret of the document the page shows now, which marks its own requests for what is held
    // for it.
    const std::string &pageKey() const { return pageKey_; }
    // A new document is on its way: what the one before it left held or half sent is given up, its
    // calls still to run answer nobody, and the new one gets a key of its own.
    void documentLoading();
    // The page's render process ended: its document is gone as if replaced, and no event goes to the
    // window until a new document loads.
    void documentEnded();

    // Sends an event to the page (GUI thread); nothing while it shows anything but the program's own
    // content. Answers why the event did not reach the page, when it was too large to hold for it.
    std::optional<std::string> deliverEvent(const QString &name, const SplitJson &payload, const QString &sourceLabel);

    // Gives up the calls whose last piece came longer than kUnfinishedCallKept before NOW.
    void dropStalledCalls(Clock::time_point now = Clock::now());

public slots:
    // ARGS_JSON is the arguments object as JSON text; the answer arrives through answered(id, ...).
    void invoke(int id, const QString &command, const QString &argsJson);
    // Large arguments: the call with the JSON array of the pointers where texts 1, 2, ... go; then
    // the pieces of each text in order, each behind kPieceLead; then the call's close.
    void openCall(int id, const QString &command, const QString &pointersJson);
    void appendText(int id, int index, const QString &piece);
    void closeCall(int id);
    // The page does not fetch this ticket.
    void releaseHeld(const QString &ticket);
    // A new document has connected: the calls its predecessor left unfinished are given up.
    void pageStarted();

signals:
    void answered(int id, bool ok, const QString &valueJson);
    void heldAnswered(int id, bool ok, const QString &heldJson);
    void eventArrived(const QString &name, const QString &payloadJson, const QString &sourceLabel);
    void heldEventArrived(const QString &name, const QString &heldJson, const QString &sourceLabel);
    // The document the window showed is gone: replaced by a new one, or ended with its render process.
    // What native code keeps for a document of this window is done with.
    void documentLeft();

private:
    struct QueuedCall {
        enum class Stage { Receiving, Assembling, Ready };
        int id = 0;
        std::uint64_t serial = 0; // tells a call from a later one of the same id
        QString command;
        std::string document; // the key of the document that made it
        Stage stage = Stage::Receiving;
        std::vector<std::string> pointers;
        std::vector<std::string> texts; // UTF-8, as they arrive
        ParsedJsonSize parsed;          // of text 0, the JSON text
        nlohmann::json args;
        std::int64_t bytes = 0; // taken from the document's budget until the call has answered
        Clock::time_point last;
    };
    // A call dispatched and not yet answered.
    struct RunningCall {
        std::string document;
        std::int64_t bytes = 0;
        // Set once its document has gone.
        std::shared_ptr<std::atomic_bool> pageLeft;
    };

    bool showsOwnContent() const;
    // Queues a call costing BYTES, in the stage of one still arriving; or answers why the page's
    // budget cannot take it.
    QueuedCall *enqueue(int id, const QString &command, std::int64_t bytes);
    QueuedCall *receiving(int id);
    // Answers CALL's error and takes it out of the queue; the calls behind it go on.
    void giveUp(std::uint64_t serial, const std::string &error);
    // Gives up the calls still arriving that PICKS names, each with the error ERROR_FOR makes of its
    // command.
    void giveUpReceiving(const std::function<bool(const QueuedCall &)> &picks,
                         const std::function<std::string(const std::string &command)> &errorFor);
    // Gives up every call still arriving: its document was replaced.
    void giveUpHalfSent();
    // Gives up what the document shown leaves held or half sent, and keys the next one.
    void leaveDocument();
    void assembled(std::uint64_t serial, nlohmann::json args);
    // Dispatches the calls at the head of the queue that are whole, while the lane is free.
    void dispatchReady();
    void dispatchCall(QueuedCall call);
    // CALL's command has answered: its room goes back, the document that made it (if still shown)
    // gets the answer, and the calls behind it go on.
    void finish(std::uint64_t serial, int id, const std::string &command, bool ok, const SplitJson &value);
    void answerCall(int id, const std::string &command, bool ok, const SplitJson &value);
    void answerError(int id, const std::string &error);
    // Holds VALUE for the page: its description, or nothing and why.
    std::optional<QString> hold(const SplitJson &value, std::string &refusal);

    QString label_;
    std::string pageKey_;
    PageUrl pageUrl_;
    const Dispatcher &dispatcher_;
    HeldMessages &held_;
    std::deque<QueuedCall> calls_;
    std::map<std::uint64_t, RunningCall> running_;
    // The running call the page's next call waits for; 0 when none.
    std::uint64_t laneHolder_ = 0;
    bool dispatching_ = false;
    std::uint64_t nextSerial_ = 1;
    bool loaded_ = false; // a document has been asked for
    bool ended_ = false;  // its render process ended, and no new document was asked for since
    QTimer *stallSweep_;
};

} // namespace vellumine::host
