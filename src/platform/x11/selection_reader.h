#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace vellumine::platform {

// Reads the CLIPBOARD selection over an X11 connection of its own: the owner's answer is awaited
// with a bound, so a stuck owner costs the calling thread that long and nobody else anything.
// Large data arrives in INCR steps; the bound then applies to each step, not to the whole.
// An owner that stayed silent may still answer later, into the window it was asked from, so that
// window is kept for the next read of the same owner (some owners end when a requestor's window
// is gone). One thread at a time; the connection is made at the first read.
struct SelectionLimits {
    std::chrono::milliseconds patience{1000}; // longest wait for the owner's next answer
    std::size_t maxBytes = std::size_t(1) << 30;
};

class SelectionReader {
public:
    using Limits = SelectionLimits;

    enum class Status {
        Ok,
        NoOwner,  // the clipboard is empty
        Refused,  // the owner does not give this target
        NoAnswer, // the owner stayed silent past the patience
        TooLarge, // more than maxBytes
        Broken,   // no connection to the display
    };

    struct Reply {
        Status status = Status::Broken;
        std::uint32_t owner = 0; // the owner's window
        std::string type;        // the data's type as the owner named it
        std::string data;
    };

    // DISPLAY empty: the one $DISPLAY names.
    explicit SelectionReader(std::string display = {}, Limits limits = {});
    ~SelectionReader();
    SelectionReader(const SelectionReader &) = delete;
    SelectionReader &operator=(const SelectionReader &) = delete;

    Reply read(const std::string &target);
    const Limits &limits() const { return limits_; }
    // The names of the atoms in a TARGETS reply, in the owner's order.
    std::vector<std::string> atomNames(const std::string &atomList);

private:
    using Clock = std::chrono::steady_clock;

    bool ensureConnected();
    void disconnect();
    void renewWindow();
    std::uint32_t atom(const std::string &name);
    std::string nameOf(std::uint32_t atom);
    Reply readIncrementally(Reply reply);
    // After a wait that brought nothing: Broken when the connection failed, else NoAnswer.
    Status waitedInVain();

    std::string display_;
    Limits limits_;
    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t window_ = 0;
    std::uint32_t owedBy_ = 0; // an owner that has yet to answer a request made from window_
    std::uint32_t clipboard_ = 0;
    std::uint32_t property_ = 0;
    std::uint32_t incr_ = 0;
    std::map<std::string, std::uint32_t> atoms_;
    std::map<std::uint32_t, std::string> names_;
};

} // namespace vellumine::platform
