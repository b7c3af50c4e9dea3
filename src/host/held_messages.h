#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellumine::host {

class MessageBudget;

// Event payloads and answers too large for a page's web channel wait here, as UTF-8 text, until
// that page's document fetches them (see bridge_transport.h). Each ticket is for one document,
// named by its key, and one fetch; what is held counts against that document's budget until it is
// fetched, released or expired. Holding and the expiry sweep run on the GUI thread; taking is
// thread-safe.
class HeldMessages : public QObject {
    Q_OBJECT
public:
    // A text nobody fetched (its page was reloaded or closed first) is dropped after this.
    static constexpr std::chrono::seconds kKeepFor{60};

    using Clock = std::chrono::steady_clock;

    explicit HeldMessages(MessageBudget &budget, QObject *parent = nullptr);

    struct Held {
        std::vector<std::string> tickets; // one for each text, in order
        std::string refusal;              // why nothing was held, when nothing was
    };
    // Holds each of TEXTS for the page PAGE, all of them or none.
    Held hold(const std::string &page, std::vector<QByteArray> texts);

    enum class Take { Taken, Gone, OtherPage };
    // The text once to the page it is held for, then nothing. Another page gets nothing and the
    // text stays.
    Take take(const std::string &ticket, const std::string &page, QByteArray &text);
    // The page does not want it.
    void release(const std::string &ticket, const std::string &page);
    // The document is gone (closed, or replaced by a new one): everything held for it goes too.
    void releasePage(const std::string &page);

    // Drops what was held longer than kKeepFor before NOW.
    void dropExpired(Clock::time_point now = Clock::now());

    MessageBudget &budget() const { return budget_; }

private:
    struct Text {
        QByteArray text;
        std::string page;
        Clock::time_point since;
    };
    // Takes ENTRY out and gives its room back; under the lock.
    void forget(std::map<std::string, Text>::iterator entry);
    // Forgets every text that PICKS names; under the lock.
    void forgetWhere(const std::function<bool(const Text &)> &picks);

    MessageBudget &budget_;
    std::mutex mutex_;
    std::map<std::string, Text> held_;
    // How many tickets hold each text's bytes: an event's texts are shared by every window, and
    // count for all windows together once.
    std::map<const char *, int> uses_;
    QTimer *sweep_;
};

} // namespace vellumine::host
