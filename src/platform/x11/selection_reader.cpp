#include "platform/x11/selection_reader.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <poll.h>

namespace vellumine::platform {

namespace {

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <class T> using XcbPointer = std::unique_ptr<T, FreeDeleter>;

constexpr char kPropertyName[] = "VELLUMINE_SELECTION";
constexpr int kConnectAttempts = 3;

std::uint8_t eventType(const xcb_generic_event_t *event)
{
    return event->response_type & 0x7f;
}

// The next event that MATCHES before DEADLINE (the caller frees it), or null; others are dropped.
template <class Match>
xcb_generic_event_t *nextEvent(xcb_connection_t *connection, std::chrono::steady_clock::time_point deadline, Match matches)
{
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if (matches(event))
                return event;
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            return nullptr;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return nullptr;
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left));
    }
}

// Reads the whole property (up to ROOM bytes) and deletes it, which an INCR owner takes as asking
// for the next piece. The server keeps a property that was not read to its end.
XcbPointer<xcb_get_property_reply_t> takeProperty(xcb_connection_t *connection, xcb_window_t window,
                                                  xcb_atom_t property, std::size_t room)
{
    const auto longs = static_cast<std::uint32_t>(std::min<std::size_t>(room / 4 + 1, UINT32_MAX));
    return XcbPointer<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
}

} // namespace

SelectionReader::SelectionReader(std::string display, Limits limits) : display_(std::move(display)), limits_(limits) {}

SelectionReader::~SelectionReader()
{
    disconnect();
}

void SelectionReader::disconnect()
{
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
    window_ = 0;
    owedBy_ = 0;
    atoms_.clear();
    names_.clear();
}

bool SelectionReader::ensureConnected()
{
    if (connection_ && !xcb_connection_has_error(connection_))
        return true;
    disconnect();
    // A server may turn away a connection for a moment (right after other clients closed theirs).
    for (int attempt = 1;; ++attempt) {
        connection_ = xcb_connect(display_.empty() ? nullptr : display_.c_str(), nullptr);
        if (!xcb_connection_has_error(connection_))
            break;
        disconnect();
        if (attempt == kConnectAttempts)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    clipboard_ = atom("CLIPBOARD");
    property_ = atom(kPropertyName);
    incr_ = atom("INCR");
    if (!screen || !clipboard_ || !property_ || !incr_) {
        disconnect();
        return false;
    }
    root_ = screen->root;
    renewWindow();
    return true;
}

void SelectionReader::renewWindow()
{
    // A fresh window: a late answer to the old one cannot pass for the answer to a later request.
    if (window_)
        xcb_destroy_window(connection_, window_);
    owedBy_ = 0;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection_);
}

std::uint32_t SelectionReader::atom(const std::string &name)
{
    if (const auto known = atoms_.find(name); known != atoms_.end())
        return known->second;
    XcbPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, name.size(), name.data()), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    atoms_[name] = reply->atom;
    names_[reply->atom] = name;
    return reply->atom;
}

std::string SelectionReader::nameOf(std::uint32_t atom)
{
    return atomNames(std::string(reinterpret_cast<const char *>(&atom), sizeof atom)).front();
}

std::vector<std::string> SelectionReader::atomNames(const std::string &atomList)
{
    std::vector<std::uint32_t> atoms(atomList.size() / sizeof(std::uint32_t));
    std::memcpy(atoms.data(), atomList.data(), atoms.size() * sizeof(std::uint32_t));
    if (!ensureConnected())
        return std::vector<std::string>(atoms.size());

    // Every unknown name is asked for before the first answer is awaited: one round trip in all.
    std::map<std::uint32_t, xcb_get_atom_name_cookie_t> asked;
    for (const std::uint32_t atom : atoms)
        if (atom != XCB_ATOM_NONE && !names_.contains(atom) && !asked.contains(atom))
            asked[atom] = xcb_get_atom_name(connection_, atom);
    for (const auto &[atom, cookie] : asked) {
        XcbPointer<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection_, cookie, nullptr));
        names_[atom] = reply ? std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                             : std::string();
    }
    std::vector<std::string> names;
    for (const std::uint32_t atom : atoms)
        names.push_back(atom == XCB_ATOM_NONE ? std::string() : names_[atom]);
    return names;
}

SelectionReader::Status SelectionReader::waitedInVain()
{
    if (xcb_connection_has_error(connection_)) {
        disconnect();
        return Status::Broken;
    }
    return Status::NoAnswer;
}

SelectionReader::Reply SelectionReader::read(const std::string &target)
{
    Reply reply;
    if (!ensureConnected())
        return reply;
    XcbPointer<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
    const xcb_atom_t wanted = atom(target);
    if (!owner || wanted == XCB_ATOM_NONE) {
        disconnect();
        return reply;
    }
    reply.owner = owner->owner;
    if (reply.owner == XCB_WINDOW_NONE) {
        reply.status = Status::NoOwner;
        return reply;
    }
    // A late answer of the same owner is the same copy; another owner's would not be.
    if (owedBy_ && owedBy_ != reply.owner)
        renewWindow();

    // What an earlier read left in the queue must not pass for this answer.
    while (xcb_generic_event_t *stale = xcb_poll_for_event(connection_))
        std::free(stale);
    xcb_delete_property(connection_, window_, property_);
    xcb_convert_selection(connection_, window_, clipboard_, wanted, property_, XCB_CURRENT_TIME);
    xcb_flush(connection_);

    const auto isAnswer = [&](const xcb_generic_event_t *event) {
        if (eventType(event) != XCB_SELECTION_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
        return notify->requestor == window_ && notify->selection == clipboard_ && notify->target == wanted;
    };
    XcbPointer<xcb_generic_event_t> answer(nextEvent(connection_, Clock::now() + limits_.patience, isAnswer));
    if (!answer) {
        reply.status = waitedInVain();
        if (reply.status == Status::NoAnswer)
            owedBy_ = reply.owner;
        return reply;
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t *>(answer.get())->property == XCB_ATOM_NONE) {
        reply.status = Status::Refused;
        return reply;
    }

    const auto value = takeProperty(connection_, window_, property_, limits_.maxBytes);
    if (!value) {
        disconnect();
        return reply;
    }
    if (value->type == incr_)
        return readIncrementally(std::move(reply));
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(value.get()));
    if (value->bytes_after > 0 || length > limits_.maxBytes) {
        xcb_delete_property(connection_, window_, property_);
        xcb_flush(connection_);
        reply.status = Status::TooLarge;
        return reply;
    }
    reply.type = nameOf(value->type);
    reply.data.assign(static_cast<const char *>(xcb_get_property_value(value.get())), length);
    reply.status = Status::Ok;
    return reply;
}

SelectionReader::Reply SelectionReader::readIncrementally(Reply reply)
{
    // Reading the INCR property deleted it, which tells the owner to send the first piece. Each
    // piece comes as a new value of the property, and deleting it asks for the next; an empty
    // piece ends the transfer.
    const auto isNewPiece = [&](const xcb_generic_event_t *event) {
        if (eventType(event) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        return notify->window == window_ && notify->atom == property_ && notify->state == XCB_PROPERTY_NEW_VALUE;
    };
    for (;;) {
        XcbPointer<xcb_generic_event_t> piece(nextEvent(connection_, Clock::now() + limits_.patience, isNewPiece));
        if (!piece) {
            // Pieces that come later would land in whatever is read next from this window.
            const Status status = waitedInVain();
            if (status == Status::NoAnswer)
                renewWindow();
            return {status, reply.owner, {}, {}};
        }
        const std::size_t room = limits_.maxBytes - reply.data.size();
        const auto value = takeProperty(connection_, window_, property_, room);
        if (!value) {
            disconnect();
            return {Status::Broken, reply.owner, {}, {}};
        }
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(value.get()));
        if (length == 0) {
            reply.status = Status::Ok;
            return reply;
        }
        if (value->bytes_after > 0 || length > room) {
            // The owner waits for a deletion that never comes; a new window leaves it behind.
            renewWindow();
            return {Status::TooLarge, reply.owner, {}, {}};
        }
        if (reply.type.empty())
            reply.type = nameOf(value->type);
        reply.data.append(static_cast<const char *>(xcb_get_property_value(value.get())), length);
    }
}

} // namespace vellumine::platform
