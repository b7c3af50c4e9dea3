#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vellumine::host {

// How much the host holds of messages on their way to and from the pages (answers and events
// waiting to be fetched, arguments arriving in pieces, calls waiting and running with what their
// arguments take): at most so much for one page, so that a page that never fetches or never
// finishes cannot make the host grow without end. The bound for all pages together holds only
// while a page takes more than its own room: each page keeps that room whatever the others hold,
// so all of them together may hold up to the total plus one room for each page. Once 1 MiB or more
// has been freed, in one large message or in many small ones, the memory goes back to the system.
// Thread-safe; lives on the GUI thread.
class MessageBudget : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kPageBytes = std::int64_t(512) << 20;
    static constexpr std::int64_t kTotalBytes = std::int64_t(1024) << 20;
    static constexpr std::int64_t kOwnBytes = std::int64_t(128) << 20;

    // OWN_BYTES: what a page may hold whatever the others hold.
    explicit MessageBudget(std::int64_t pageBytes = kPageBytes, std::int64_t totalBytes = kTotalBytes,
                           std::int64_t ownBytes = kOwnBytes, QObject *parent = nullptr);

    // Takes BYTES for PAGE, of which NEW_BYTES count for all pages together (the rest is held for
    // other pages already: an event's text is one for every window): nothing, or the reason when
    // the page's bound would be passed, or the bound for all pages while the page holds more than
    // its own room.
    std::optional<std::string> take(const std::string &page, std::int64_t bytes, std::int64_t newBytes);
    std::optional<std::string> take(const std::string &page, std::int64_t bytes) { return take(page, bytes, bytes); }
    // Gives back BYTES of PAGE, of which FREED_BYTES are no longer held for any page.
    void give(const std::string &page, std::int64_t bytes, std::int64_t freedBytes);
    void give(const std::string &page, std::int64_t bytes) { give(page, bytes, bytes); }

    std::int64_t heldFor(const std::string &page) const;
    // For all pages together.
    std::int64_t held() const;
    // Whether freed memory is about to go back to the system (GUI thread).
    bool returnsFreedMemorySoon() const;

private:
    void returnFreedMemorySoon();

    const std::int64_t pageBytes_;
    const std::int64_t totalBytes_;
    const std::int64_t ownBytes_;
    mutable std::mutex mutex_;
    std::map<std::string, std::int64_t> pages_;
    std::int64_t total_ = 0;
    // Freed since the memory last went back.
    std::int64_t freedSinceReturn_ = 0;
    QTimer *returnTimer_;
};

} // namespace vellumine::host
