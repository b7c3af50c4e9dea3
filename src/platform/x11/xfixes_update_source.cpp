/*
 * Reports changes of the CLIPBOARD selection's owner. open() connects and subscribes, poll() takes
 * queued events without blocking, and waitForUpdate() sleeps until the socket has data. Events xcb
 * has already read no longer wake that sleep, so poll() should be repeated until it returns None
 * before waiting.
 */
#include "platform/x11/xfixes_update_source.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

#include <poll.h>

namespace vellumine::platform {

// Also closes the connection after a failed open(), which leaves it in place when returning false.
XFixesUpdateSource::~XFixesUpdateSource()
{
    if (connection_)
        xcb_disconnect(connection_);
}

bool XFixesUpdateSource::open()
{
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_))
        return false;

    // This reply is cached and owned by xcb, so unlike the others it is not freed.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return false;
    // The server assigns extension event numbers at run time, so poll() adds the notice's offset
    // to this base.
    firstEvent_ = extension->first_event;
    // XFixes expects a client to negotiate the version before its other requests.
    xcb_xfixes_query_version_reply_t *version =
        xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr);
    if (!version)
        return false;
    std::free(version);

    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    if (!atom)
        return false;
    clipboardAtom_ = atom->atom;
    std::free(atom);

    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (!screen)
        return false;
    // Besides a new owner, this covers an owner that vanishes because its window is destroyed or
    // its client disconnects.
    const std::uint32_t mask = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                               XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                               XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
    // The checked form waits for the server's verdict, so a refusal fails open() instead of
    // turning up later among the events.
    xcb_void_cookie_t cookie = xcb_xfixes_select_selection_input_checked(connection_, screen->root, clipboardAtom_, mask);
    if (xcb_generic_error_t *error = xcb_request_check(connection_, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

ClipboardUpdateSource::Poll XFixesUpdateSource::poll()
{
    if (!connection_ || xcb_connection_has_error(connection_))
        return Poll::Failed;
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
        const bool ownerChanged = (event->response_type & 0x7f) == firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY &&
                                  reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event)->selection == clipboardAtom_;
        std::free(event);
        // Later events stay queued, so two owner changes give Update on two successive calls.
        if (ownerChanged)
            return Poll::Update;
    }
    return xcb_connection_has_error(connection_) ? Poll::Failed : Poll::None;
}

} // namespace vellumine::platform

namespace vellumine::platform {

// Without a connection the descriptor is -1, which ::poll() ignores, so the call just sleeps for
// the timeout.
void XFixesUpdateSource::waitForUpdate(std::chrono::milliseconds timeout)
{
    // Whatever the server sends next, a notice or an error, ends the wait; poll() sorts it out.
    pollfd descriptor{connection_ ? xcb_get_file_descriptor(connection_) : -1, POLLIN, 0};
    ::poll(&descriptor, 1, static_cast<int>(timeout.count()));
}

} // namespace vellumine::platform
