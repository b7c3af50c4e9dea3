/*
 * Takes the CLIPBOARD selection on an X display and answers conversion requests, so that a
 * clipboard reader can be tried against difficult owners. The constructor sets everything up and
 * then starts serve(), which from there on is alone in using the connection until the destructor
 * has joined it. serve() passes selection requests to answer() and property changes to
 * nextPiece(); the two meet in transfers_, where answer() opens an INCR transfer and nextPiece()
 * carries it on. Beyond that the test's thread touches only atomics and the window id, which no
 * longer changes.
 */
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

namespace vellumine::test {

// Another program on the display that owns CLIPBOARD and serves it from a thread of its own,
// with the behaviours of real owners: plain answers, INCR transfers in pieces, silence, a stall
// in the middle of a transfer, a spell of holding every request after the copy (as a stopped or
// busy program does) before answering them in order.
class SelectionOwner {
public:
    struct Offer {
        std::string type; // the type the answer names; empty: the target itself
        std::string data;
    };
    struct Behaviour {
        bool silent = false;             // never answers
        // Data of exactly this size still goes whole.
        std::size_t incrAbove = 1 << 20; // larger data goes in INCR pieces
        std::size_t pieceSize = 64 * 1024;
        // -1 never stalls; 0 announces the transfer and then sends no piece at all.
        int stallAfterPieces = -1;       // stops sending after that many pieces
        // The pause holds up the whole serving thread, other requests included.
        std::chrono::milliseconds pauseBetweenPieces{0};
        bool listTargets = true;         // answers TARGETS
        bool held = false;               // answers nothing until release()
    };

    SelectionOwner(const std::string &display, std::map<std::string, Offer> offers, Behaviour behaviour)
        : connection_(connectTo(display)), offers_(std::move(offers)), behaviour_(behaviour), held_(behaviour.held)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard_ = atom("CLIPBOARD");
        targets_ = atom("TARGETS");
        incr_ = atom("INCR");
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        // The reply itself is not needed. Waiting for it makes sure the server has handled the
        // change of owner, so a reader may ask as soon as the constructor returns.
        std::free(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
        server_ = std::thread([this] { serve(); });
    }

    ~SelectionOwner()
    {
        // The thread sees the flag after its current turn, and poll() waits 20 ms at most. It has
        // to be joined before the connection it uses is closed.
        stop_ = true;
        server_.join();
        xcb_disconnect(connection_);
    }

    std::uint32_t window() const { return window_; }
    void release() { held_ = false; }
    // Counts requests that are held or met with silence as well.
    int received() const { return received_; }
    // Counts refusals too, and an INCR transfer once, when it is announced.
    int answered() const { return answered_; }
    // Errors the server sent back, such as an answer into a window that is gone (which ends some
    // real owners, xclip among them).
    int errors() const { return errors_; }

private:
    struct Transfer {
        std::string data;
        std::size_t sent = 0;
        int pieces = 0;
        bool finished = false;
    };

    // The server here may turn away a connection that follows another's close at once.
    static xcb_connection_t *connectTo(const std::string &display)
    {
        // Up to 21 tries, 20 ms apart; the last connection is returned whatever its state. A
        // failed one is an object as well and has to be released.
        for (int attempt = 0;; ++attempt) {
            xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
            if (!xcb_connection_has_error(connection) || attempt == 20)
                return connection;
            xcb_disconnect(connection);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    xcb_atom_t atom(const std::string &name)
    {
        auto *reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, name.size(), name.data()), nullptr);
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    }

    void serve()
    {
        std::vector<xcb_selection_request_event_t> heldRequests;
        while (!stop_) {
            // The time limit lets the loop notice stop_ and held_ when no event arrives.
            pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&descriptor, 1, 20);
            if (!held_) {
                for (const auto &request : heldRequests)
                    answer(request);
                heldRequests.clear();
            }
            // Waiting for a reply can move events from the socket into xcb's own queue, where
            // poll() does not see them, so the queue is emptied on each turn.
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                // The top bit only marks events sent by another client.
                const std::uint8_t type = event->response_type & 0x7f;
                if (type == XCB_SELECTION_REQUEST)
                    ++received_;
                // Stored as a copy, because the event is freed below.
                if (type == XCB_SELECTION_REQUEST && held_)
                    heldRequests.push_back(*reinterpret_cast<xcb_selection_request_event_t *>(event));
                else if (type == XCB_SELECTION_REQUEST && !behaviour_.silent)
                    answer(*reinterpret_cast<xcb_selection_request_event_t *>(event));
                else if (type == XCB_PROPERTY_NOTIFY)
                    nextPiece(*reinterpret_cast<xcb_property_notify_event_t *>(event));
                std::free(event);
            }
            // nextPiece() only queues its data; this sends it.
            xcb_flush(connection_);
        }
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        xcb_atom_t property = request.property;
        if (request.target == targets_ && behaviour_.listTargets) {
            std::vector<xcb_atom_t> atoms{targets_};
            for (const auto &[name, offer] : offers_)
                atoms.push_back(atom(name));
            setProperty(request.requestor, property, XCB_ATOM_ATOM, 32, atoms.size(), atoms.data());
        } else if (const auto offer = findOffer(request.target); offer != offers_.end()) {
            const xcb_atom_t type = atom(offer->second.type.empty() ? offer->first : offer->second.type);
            if (offer->second.data.size() > behaviour_.incrAbove) {
                const std::uint32_t size = offer->second.data.size();
                const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                // Asks for property changes on the reader's window before the transfer is
                // announced; otherwise its first deletion could be missed and the transfer would
                // never start.
                xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &events);
                // The announcement holds the size and no data; the first piece follows once the
                // reader deletes it.
                setProperty(request.requestor, property, incr_, 32, 1, &size);
                transfers_[{request.requestor, property}] = {offer->second.data};
                pieceType_ = type;
            } else {
                setProperty(request.requestor, property, type, 8, offer->second.data.size(), offer->second.data.data());
            }
        } else {
            // A notification without a property tells the reader that the target is refused.
            property = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        // Sent after the property is written, since the reader fetches it on this event. With an
        // empty mask it goes to the client that created the window.
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
        xcb_flush(connection_);
        ++answered_;
    }

    // Checked at once, so that errors() counts every answer given so far.
    void setProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format, std::uint32_t length,
                     const void *data)
    {
        // The length counts units of the format, not bytes: one size in format 32 has length 1 and
        // takes four bytes.
        if (xcb_generic_error_t *error = xcb_request_check(
                connection_, xcb_change_property_checked(connection_, XCB_PROP_MODE_REPLACE, window, property, type,
                                                         format, length, data))) {
            ++errors_;
            std::free(error);
        }
    }

    std::map<std::string, Offer>::const_iterator findOffer(xcb_atom_t target)
    {
        for (auto offer = offers_.begin(); offer != offers_.end(); ++offer)
            if (atom(offer->first) == target)
                return offer;
        return offers_.end();
    }

    // The requestor deleted the property: it wants the next piece (an empty one ends the transfer).
    void nextPiece(const xcb_property_notify_event_t &notify)
    {
        const auto found = transfers_.find({notify.window, notify.atom});
        // Our own writes raise property events too. Without the check on the state, each piece
        // would bring on the next before the reader had taken it.
        if (notify.state != XCB_PROPERTY_DELETE || found == transfers_.end() || found->second.finished)
            return;
        Transfer &transfer = found->second;
        if (behaviour_.stallAfterPieces >= 0 && transfer.pieces >= behaviour_.stallAfterPieces)
            return;
        std::this_thread::sleep_for(behaviour_.pauseBetweenPieces);
        // 150000 bytes in pieces of 65536 go as 65536, 65536 and 18928, then 0.
        const std::size_t length = std::min(behaviour_.pieceSize, transfer.data.size() - transfer.sent);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, notify.window, notify.atom, pieceType_, 8, length,
                            transfer.data.data() + transfer.sent);
        transfer.sent += length;
        ++transfer.pieces;
        // Only the empty piece finishes the transfer, so the reader's deletion of it is not
        // answered again.
        transfer.finished = length == 0;
    }

    xcb_connection_t *connection_;
    std::map<std::string, Offer> offers_;
    Behaviour behaviour_;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0, targets_ = 0, incr_ = 0, pieceType_ = 0;
    // Keyed by window and property, so one reader can run several transfers at once. A finished
    // entry stays until a new transfer with the same key replaces it.
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers_;
    // Atomic because release() is called from the test's thread while serve() reads it.
    std::atomic_bool held_;
    std::atomic_int received_{0};
    std::atomic_int answered_{0};
    std::atomic_int errors_{0};
    std::atomic_bool stop_{false};
    std::thread server_;
};

} // namespace vellumine::test
