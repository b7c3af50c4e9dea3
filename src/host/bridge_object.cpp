#include "host/bridge_object.h"

#include "host/app_origin.h"
#include "host/dispatcher.h"
#include "host/held_messages.h"
#include "host/log.h"
#include "host/message_budget.h"
#include "host/random_token.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStringEncoder>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace vellumine::host {

namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "vellumine_lib::host::bridge";
constexpr const char *kNotJson = "invalid arguments: not JSON";
// What a call costs besides its arguments, so that a page cannot queue calls without end either.
constexpr std::int64_t kQueuedCallBytes = 1024;
constexpr std::chrono::seconds kStallSweepEvery{5};

// Runs FN on the GUI thread while BRIDGE lives: at once when called there.
template <typename Fn>
void onGuiThread(const QPointer<BridgeObject> &bridge, Fn fn)
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        if (bridge)
            fn(*bridge);
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [bridge, fn = std::move(fn)]() mutable {
            if (bridge)
                fn(*bridge);
        },
        Qt::QueuedConnection);
}

// TEXT as UTF-8, or nothing when it holds a lone surrogate, which is no character: a page's JSON text
// writes one as an escape that does not parse, so a string with one is refused however it came.
std::optional<QByteArray> utf8Of(QStringView text)
{
    // Stateless: a high surrogate at the end has no partner to wait for; pairs are never cut.
    QStringEncoder toUtf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QByteArray encoded = toUtf8(text);
    if (toUtf8.hasError())
        return std::nullopt;
    return encoded;
}

// The arguments of a call sent in pieces, or a discarded value when they do not make one.
json assembleArguments(std::vector<std::string> texts, const std::vector<std::string> &pointers)
{
    if (texts.empty())
        return json(json::value_t::discarded);
    json args = json::parse(texts[0], nullptr, false);
    if (args.is_discarded() || !args.is_object())
        return json(json::value_t::discarded);
    texts.erase(texts.begin());
    if (!placeLongStrings(args, pointers, std::move(texts)))
        return json(json::value_t::discarded);
    return args;
}

// The pointers of an opened call: a JSON array of strings.
std::optional<std::vector<std::string>> readPointers(const QString &pointersJson)
{
    const json pointers = json::parse(pointersJson.toStdString(), nullptr, false);
    if (!pointers.is_array())
        return std::nullopt;
    std::vector<std::string> places;
    for (const json &pointer : pointers) {
        if (!pointer.is_string())
            return std::nullopt;
        places.push_back(pointer.get<std::string>());
    }
    return places;
}

} // namespace

BridgeObject::BridgeObject(const QString &label, PageUrl pageUrl, const Dispatcher &dispatcher, HeldMessages &held,
                           QObject *parent)
    : QObject(parent), label_(label), pageKey_(randomToken()), pageUrl_(std::move(pageUrl)),
      dispatcher_(dispatcher), held_(held), stallSweep_(new QTimer(this))
{
    stallSweep_->setInterval(kStallSweepEvery);
    connect(stallSweep_, &QTimer::timeout, this, [this] { dropStalledCalls(); });
}

BridgeObject::~BridgeObject()
{
    for (const QueuedCall &call : calls_)
        held_.budget().give(call.document, call.bytes);
    for (const auto &[serial, call] : running_) {
        call.pageLeft->store(true);
        held_.budget().give(call.document, call.bytes);
    }
    held_.releasePage(pageKey_);
}

bool BridgeObject::showsOwnContent() const
{
    return pageUrl_ && isAppContent(pageUrl_());
}

void BridgeObject::invoke(int id, const QString &command, const QString &argsJson)
{
    const auto text = utf8Of(argsJson);
    json args = text ? json::parse(*text, nullptr, false) : json(json::value_t::discarded);
    if (args.is_discarded()) {
        answerError(id, kNotJson);
        return;
    }
    // What its parsed arguments take while it waits and runs: many short values take many times
    // the text they came in.
    QueuedCall *call = enqueue(id, command, kQueuedCallBytes + ParsedJsonSize().add(argsJson));
    if (!call)
        return;
    call->stage = QueuedCall::Stage::Ready;
    call->args = std::move(args);
    if (dispatcher_.lane(call->command.toStdString()) == CommandLane::Ahead) {
        QueuedCall ahead = std::move(calls_.back());
        calls_.pop_back();
        dispatchCall(std::move(ahead));
        return;
    }
    dispatchReady();
}

void BridgeObject::openCall(int id, const QString &command, const QString &pointersJson)
{
    // Checked as the call itself will be, before any of its pieces is kept.
    if (auto refusal = dispatcher_.refusal(command.toStdString(), {label_.toStdString(), showsOwnContent()})) {
        answerError(id, *refusal);
        return;
    }
    auto pointers = readPointers(pointersJson);
    if (!pointers || receiving(id)) {
        answerError(id, kNotJson);
        return;
    }
    if (QueuedCall *call = enqueue(id, command, kQueuedCallBytes + 2 * pointersJson.size())) {
        call->pointers = std::move(*pointers);
        if (!stallSweep_->isActive())
            stallSweep_->start();
    }
}

BridgeObject::QueuedCall *BridgeObject::enqueue(int id, const QString &command, std::int64_t bytes)
{
    if (auto refusal = held_.budget().take(pageKey_, bytes)) {
        answerError(id, "the arguments of " + command.toStdString() + " are too large: " + *refusal);
        return nullptr;
    }
    QueuedCall &call = calls_.emplace_back();
    call.id = id;
    call.serial = nextSerial_++;
    call.command = command;
    call.document = pageKey_;
    call.bytes = bytes;
    call.last = Clock::now();
    return &call;
}

BridgeObject::QueuedCall *BridgeObject::receiving(int id)
{
    for (QueuedCall &call : calls_)
        if (call.id == id && call.stage == QueuedCall::Stage::Receiving)
            return &call;
    return nullptr;
}

void BridgeObject::appendText(int id, int index, const QString &piece)
{
    QueuedCall *call = receiving(id);
    // Given up already, or never opened: nothing is kept.
    if (!call)
        return;
    if (!showsOwnContent()) {
        giveUp(call->serial, call->command.toStdString() + " not allowed");
        return;
    }
    // Texts come one after the other, each piece behind its lead; anything else cannot make arguments.
    const std::size_t at = std::size_t(std::max(index, 0));
    const bool inOrder = index >= 0 && at <= call->pointers.size() &&
                         (at + 1 == call->texts.size() || at == call->texts.size());
    if (!inOrder || piece.isEmpty() || piece.front() != QChar(kPieceLead)) {
        giveUp(call->serial, kNotJson);
        return;
    }
    const QStringView body = QStringView(piece).mid(1);
    const auto text = utf8Of(body);
    if (!text) {
        giveUp(call->serial, kNotJson);
        return;
    }
    // The JSON text costs what parsing it will make besides its own bytes.
    const std::int64_t bytes = text->size() + (at == 0 ? call->parsed.add(body) : 0);
    if (auto refusal = held_.budget().take(call->document, bytes)) {
        giveUp(call->serial, "the arguments of " + call->command.toStdString() + " are too large: " + *refusal);
        return;
    }
    call->bytes += bytes;
    call->last = Clock::now();
    if (at == call->texts.size())
        call->texts.emplace_back();
    call->texts[at].append(text->constData(), std::size_t(text->size()));
}

void BridgeObject::closeCall(int id)
{
    QueuedCall *call = receiving(id);
    if (!call)
        return;
    if (call->texts.size() != call->pointers.size() + 1) {
        giveUp(call->serial, kNotJson);
        return;
    }
    call->stage = QueuedCall::Stage::Assembling;
    // Parsing megabytes would hold the GUI thread, and with it every window, for a long moment.
    QThreadPool::globalInstance()->start([self = QPointer<BridgeObject>(this), serial = call->serial,
                                          texts = std::move(call->texts), pointers = std::move(call->pointers)]() mutable {
        auto args = std::make_shared<json>(assembleArguments(std::move(texts), pointers));
        onGuiThread(self, [serial, args](BridgeObject &bridge) { bridge.assembled(serial, std::move(*args)); });
    });
}

void BridgeObject::assembled(std::uint64_t serial, json args)
{
    for (QueuedCall &call : calls_) {
        if (call.serial != serial)
            continue;
        if (args.is_discarded()) {
            giveUp(serial, kNotJson);
            return;
        }
        call.args = std::move(args);
        call.stage = QueuedCall::Stage::Ready;
        dispatchReady();
        return;
    }
}

void BridgeObject::giveUp(std::uint64_t serial, const std::string &error)
{
    for (auto it = calls_.begin(); it != calls_.end(); ++it) {
        if (it->serial != serial)
            continue;
        const int id = it->id;
        const std::string document = it->document;
        held_.budget().give(document, it->bytes);
        calls_.erase(it);
        if (document == pageKey_)
            answerError(id, error);
        dispatchReady();
        return;
    }
}

void BridgeObject::giveUpReceiving(const std::function<bool(const QueuedCall &)> &picks,
                                   const std::function<std::string(const std::string &command)> &errorFor)
{
    // Picked first: each call given up lets the calls behind it go, which changes the queue.
    std::vector<std::pair<std::uint64_t, std::string>> picked;
    for (const QueuedCall &call : calls_)
        if (call.stage == QueuedCall::Stage::Receiving && picks(call))
            picked.emplace_back(call.serial, errorFor(call.command.toStdString()));
    for (const auto &[serial, error] : picked)
        giveUp(serial, error);
}

void BridgeObject::dropStalledCalls(Clock::time_point now)
{
    giveUpReceiving([now](const QueuedCall &call) { return now - call.last > kUnfinishedCallKept; },
                    [](const std::string &command) { return "the arguments of " + command + " stopped arriving"; });
    const bool anyReceiving = std::any_of(calls_.begin(), calls_.end(),
                                          [](const QueuedCall &call) { return call.stage == QueuedCall::Stage::Receiving; });
    if (!anyReceiving)
        stallSweep_->stop();
}

void BridgeObject::giveUpHalfSent()
{
    giveUpReceiving([](const QueuedCall &) { return true; }, [](const std::string &command) {
        return "the page was replaced before the arguments of " + command + " arrived";
    });
}

void BridgeObject::leaveDocument()
{
    const std::string left = std::exchange(pageKey_, randomToken());
    for (auto &[serial, call] : running_)
        if (call.document == left)
            call.pageLeft->store(true);
    giveUpHalfSent();
    held_.releasePage(left);
}

void BridgeObject::documentLoading()
{
    // After an end the document was left already.
    const bool replaces = loaded_ && !ended_;
    loaded_ = true;
    ended_ = false;
    leaveDocument();
    if (replaces)
        emit documentLeft();
}

void BridgeObject::documentEnded()
{
    if (ended_)
        return;
    ended_ = true;
    leaveDocument();
    emit documentLeft();
}

void BridgeObject::pageStarted()
{
    giveUpHalfSent();
}

void BridgeObject::dispatchReady()
{
    // One loop at a time: a command that answers while it is dispatched lets this loop go on.
    if (dispatching_)
        return;
    dispatching_ = true;
    // Each call leaves the queue before it runs: calls that arrive meanwhile follow it in order.
    while (laneHolder_ == 0 && !calls_.empty() && calls_.front().stage == QueuedCall::Stage::Ready) {
        QueuedCall call = std::move(calls_.front());
        calls_.pop_front();
        dispatchCall(std::move(call));
    }
    dispatching_ = false;
}

void BridgeObject::releaseHeld(const QString &ticket)
{
    held_.release(ticket.toStdString(), pageKey_);
}

void BridgeObject::dispatchCall(QueuedCall queued)
{
    const std::uint64_t serial = queued.serial;
    const std::string name = queued.command.toStdString();
    if (dispatcher_.lane(name) == CommandLane::InOrder)
        laneHolder_ = serial;
    auto pageLeft = std::make_shared<std::atomic_bool>(queued.document != pageKey_);
    running_[serial] = {std::move(queued.document), queued.bytes, pageLeft};
    CommandCall call{name, std::move(queued.args), {label_.toStdString(), showsOwnContent()}, std::move(pageLeft)};
    dispatcher_.dispatch(std::move(call), [self = QPointer<BridgeObject>(this), serial, id = queued.id, name](
                                              CommandAnswer answer) {
        // Answers may come from a worker thread, which also writes their text; the page is touched
        // on the GUI thread only.
        auto value = std::make_shared<const SplitJson>(splitLongStrings(answer.value));
        onGuiThread(self, [serial, id, name, ok = answer.ok, value](BridgeObject &bridge) {
            bridge.finish(serial, id, name, ok, *value);
        });
    });
}

void BridgeObject::finish(std::uint64_t serial, int id, const std::string &command, bool ok, const SplitJson &value)
{
    const auto found = running_.find(serial);
    if (found == running_.end())
        return;
    const RunningCall call = std::move(found->second);
    running_.erase(found);
    if (laneHolder_ == serial)
        laneHolder_ = 0;
    // What the arguments took is done with before the answer is held.
    held_.budget().give(call.document, call.bytes);
    if (call.document == pageKey_)
        answerCall(id, command, ok, value);
    dispatchReady();
}

void BridgeObject::answerError(int id, const std::string &error)
{
    emit answered(id, false, QString::fromStdString(json(error).dump(-1, ' ', false, json::error_handler_t::replace)));
}

void BridgeObject::answerCall(int id, const std::string &command, bool ok, const SplitJson &value)
{
    if (!value.isLarge()) {
        emit answered(id, ok, QString::fromUtf8(value.json));
        return;
    }
    std::string refusal;
    if (auto description = hold(value, refusal))
        emit heldAnswered(id, ok, *description);
    else
        answerError(id, "the answer of " + command + " is too large: " + refusal);
}

std::optional<std::string> BridgeObject::deliverEvent(const QString &name, const SplitJson &payload,
                                                      const QString &sourceLabel)
{
    // Nothing listens in a window whose render process ended; what is large would be held for nobody.
    if (ended_ || !showsOwnContent())
        return std::nullopt;
    if (!payload.isLarge()) {
        emit eventArrived(name, QString::fromUtf8(payload.json), sourceLabel);
        return std::nullopt;
    }
    std::string refusal;
    if (auto description = hold(payload, refusal)) {
        emit heldEventArrived(name, *description, sourceLabel);
        return std::nullopt;
    }
    std::string undelivered =
        "the event " + name.toStdString() + " did not reach window " + label_.toStdString() + ": " + refusal;
    logWarn(kLogTarget, undelivered);
    return undelivered;
}

std::optional<QString> BridgeObject::hold(const SplitJson &value, std::string &refusal)
{
    // The texts in the order of the description: the JSON text if it goes by fetch, then the parts.
    const bool jsonByFetch = value.json.size() > kLargeBytes;
    std::vector<QByteArray> texts;
    if (jsonByFetch)
        texts.push_back(value.json);
    for (const LongString &text : value.longStrings)
        texts.insert(texts.end(), text.parts.begin(), text.parts.end());
    HeldMessages::Held held = held_.hold(pageKey_, std::move(texts));
    if (!held.refusal.empty()) {
        refusal = std::move(held.refusal);
        return std::nullopt;
    }
    auto ticket = held.tickets.begin();
    json description = json::object();
    if (jsonByFetch)
        description["jsonTicket"] = *ticket++;
    else
        description["json"] = value.json.toStdString();
    json described = json::array();
    for (const LongString &text : value.longStrings) {
        json entry = json::array({text.pointer});
        for (std::size_t part = 0; part < text.parts.size(); ++part)
            entry.push_back(*ticket++);
        described.push_back(std::move(entry));
    }
    description["texts"] = std::move(described);
    return QString::fromStdString(description.dump(-1, ' ', false, json::error_handler_t::replace));
}

} // namespace vellumine::host
