#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vellumine::host {

// Event payloads and answers too large for a page's web channel wait here, as JSON text, until
// that page fetches them from app://localhost/host-message/<ticket>. The channel converts every
// text several times on the GUI thread; a fetch only copies the bytes. Each ticket is for one page
// and one fetch. Thread-safe.
class HeldMessages : public QObject {
    Q_OBJECT
public:
    // A text nobody fetched (its page was reloaded or closed first) is dropped after this.
    static constexpr std::chrono::seconds kKeepFor{60};

    using Clock = std::chrono::steady_clock;

    explicit HeldMessages(QObject *parent = nullptr);

    // Answers a new ticket for TEXT.
    std::string hold(QByteArray text);
    // The text once, then nothing.
    std::optional<QByteArray> take(const std::string &ticket);
    // The page does not want it.
    void release(const std::string &ticket);

    // Drops what was held longer than kKeepFor before NOW.
    void dropExpired(Clock::time_point now = Clock::now());

    static constexpr const char *kPathPrefix = "/host-message/";

private:
    struct Held {
        QByteArray text;
        Clock::time_point since;
    };

    std::mutex mutex_;
    std::map<std::string, Held> held_;
    QTimer *sweep_;
};

} // namespace vellumine::host
