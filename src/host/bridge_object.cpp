#include "host/bridge_object.h"

#include "host/app_origin.h"
#include "host/dispatcher.h"
#include "host/held_messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>

namespace vellumine::host {

namespace {

using nlohmann::json;

// A document replaced in the middle of a call never finishes it.
constexpr std::chrono::seconds kUnfinishedCallKept{60};

const SplitJson kNotJson = splitLongStrings("invalid arguments: not JSON");

// Runs FN on the GUI thread while BRIDGE lives.
template <typename Fn>
void onGuiThread(const QPointer<BridgeObject> &bridge, Fn fn)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [bridge, fn = std::move(fn)]() mutable {
            if (bridge)
                fn(*bridge);
        },
        Qt::QueuedConnection);
}

// The arguments of a call sent in pieces, or a discarded value when they do not make one.
json assembleArguments(const std::vector<QString> &texts, const QString &pointersJson)
{
    if (texts.empty())
        return json(json::value_t::discarded);
    json args = json::parse(texts[0].toStdString(), nullptr, false);
    const json pointers = json::parse(pointersJson.toStdString(), nullptr, false);
    if (args.is_discarded() || !pointers.is_array())
        return json(json::value_t::discarded);
    std::vector<std::string> places;
    for (const json &pointer : pointers) {
        if (!pointer.is_string())
            return json(json::value_t::discarded);
        places.push_back(pointer.get<std::string>());
    }
    std::vector<std::string> longStrings;
    for (std::size_t i = 1; i < texts.size(); ++i)
        longStrings.push_back(texts[i].toStdString());
    if (!placeLongStrings(args, places, std::move(longStrings)))
        return json(json::value_t::discarded);
    return args;
}

} // namespace

BridgeObject::BridgeObject(const QString &label, PageUrl pageUrl, const Dispatcher &dispatcher, HeldMessages &held,
                           QObject *parent)
    : QObject(parent), label_(label), pageUrl_(std::move(pageUrl)), dispatcher_(dispatcher), held_(held)
{
}

bool BridgeObject::showsOwnContent() const
{
    return pageUrl_ && isAppContent(pageUrl_());
}

void BridgeObject::invoke(int id, const QString &command, const QString &argsJson)
{
    json args = json::parse(argsJson.toStdString(), nullptr, false);
    if (args.is_discarded()) {
        answerCall(id, false, kNotJson);
        return;
    }
    dispatchCall(id, command, std::move(args));
}

void BridgeObject::appendText(int id, int index, const QString &piece)
{
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(unfinishedCalls_, [now](const auto &entry) { return now - entry.second.last > kUnfinishedCallKept; });
    Texts &call = unfinishedCalls_[id];
    call.last = now;
    // Texts come one after the other; anything else cannot make arguments.
    if (index < 0 || std::size_t(index) > call.texts.size())
        return;
    if (std::size_t(index) == call.texts.size())
        call.texts.emplace_back();
    call.texts[std::size_t(index)] += piece;
}

void BridgeObject::invokeWithTexts(int id, const QString &command, const QString &pointersJson)
{
    auto found = unfinishedCalls_.extract(id);
    std::vector<QString> texts = found ? std::move(found.mapped().texts) : std::vector<QString>();
    // Converting megabytes would hold the GUI thread, and with it every window, for a long moment.
    QThreadPool::globalInstance()->start(
        [self = QPointer<BridgeObject>(this), id, command, texts = std::move(texts), pointersJson] {
            auto args = std::make_shared<json>(assembleArguments(texts, pointersJson));
            onGuiThread(self, [id, command, args](BridgeObject &bridge) {
                if (args->is_discarded())
                    bridge.answerCall(id, false, kNotJson);
                else
                    bridge.dispatchCall(id, command, std::move(*args));
            });
        });
}

void BridgeObject::releaseHeld(const QString &ticket)
{
    held_.release(ticket.toStdString());
}

void BridgeObject::dispatchCall(int id, const QString &command, json args)
{
    CommandCall call{command.toStdString(), std::move(args), {label_.toStdString(), showsOwnContent()}};
    dispatcher_.dispatch(std::move(call), [self = QPointer<BridgeObject>(this), id](CommandAnswer answer) {
        // Answers may come from a worker thread, which also writes their text; the page is touched
        // on the GUI thread only.
        auto value = std::make_shared<const SplitJson>(splitLongStrings(answer.value));
        onGuiThread(self, [id, ok = answer.ok, value](BridgeObject &bridge) { bridge.answerCall(id, ok, *value); });
    });
}

void BridgeObject::answerCall(int id, bool ok, const SplitJson &value)
{
    if (value.isLarge())
        emit heldAnswered(id, ok, hold(value));
    else
        emit answered(id, ok, QString::fromUtf8(value.json));
}

void BridgeObject::deliverEvent(const QString &name, const SplitJson &payload, const QString &sourceLabel)
{
    if (!showsOwnContent())
        return;
    if (payload.isLarge())
        emit heldEventArrived(name, hold(payload), sourceLabel);
    else
        emit eventArrived(name, QString::fromUtf8(payload.json), sourceLabel);
}

QString BridgeObject::hold(const SplitJson &value)
{
    json description = json::object();
    if (value.json.size() > kLargeBytes)
        description["jsonTicket"] = held_.hold(value.json);
    else
        description["json"] = value.json.toStdString();
    json texts = json::array();
    for (const LongString &text : value.longStrings) {
        json entry = json::array({text.pointer});
        for (const QByteArray &part : text.parts)
            entry.push_back(held_.hold(part));
        texts.push_back(std::move(entry));
    }
    description["texts"] = std::move(texts);
    return QString::fromStdString(description.dump(-1, ' ', false, json::error_handler_t::replace));
}

} // namespace vellumine::host
