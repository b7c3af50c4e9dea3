#include "platform/x11/x11_window_cover.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vellumine::platform {

namespace {

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool holds(const Box &other) const
    {
        return left <= other.left && top <= other.top && right >= other.right && bottom >= other.bottom;
    }
};

// A top-level window as the screen shows it: drawn (mapped, not input-only) and where.
struct Shown {
    bool drawn = false;
    Box box;
};

std::vector<xcb_window_t> childrenOf(xcb_connection_t *connection, xcb_window_t window, xcb_window_t *parent = nullptr)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return {};
    if (parent)
        *parent = tree->parent;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> list(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return list;
}

// The child of the root that holds WINDOW: the window itself, or its frame under a window manager.
xcb_window_t topLevelOf(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window)
{
    for (int depth = 0; depth < 16; ++depth) {
        xcb_window_t parent = 0;
        childrenOf(connection, window, &parent);
        if (parent == 0)
            return 0;
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

// Every window in LIST as shown, the requests sent before any answer is read.
std::vector<Shown> shownOf(xcb_connection_t *connection, const std::vector<xcb_window_t> &list)
{
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (const xcb_window_t window : list) {
        attributes.push_back(xcb_get_window_attributes(connection, window));
        geometries.push_back(xcb_get_geometry(connection, window));
    }
    std::vector<Shown> shown(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(connection, attributes[i], nullptr);
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(connection, geometries[i], nullptr);
        if (a && g) {
            shown[i].drawn = a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
            const int border = g->border_width;
            shown[i].box = {g->x, g->y, g->x + g->width + 2 * border, g->y + g->height + 2 * border};
        }
        std::free(a);
        std::free(g);
    }
    return shown;
}

} // namespace

std::unique_ptr<X11WindowCoverWatcher> X11WindowCoverWatcher::connect(const std::string &display)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11WindowCoverWatcher>(new X11WindowCoverWatcher(connection, screens.data->root));
}

X11WindowCoverWatcher::X11WindowCoverWatcher(xcb_connection_t *connection, std::uint32_t root)
    : connection_(connection), root_(root)
{
    // Many clients may hear the root's children change; only redirecting them is the manager's own.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
}

X11WindowCoverWatcher::~X11WindowCoverWatcher()
{
    notifier_.reset();
    xcb_disconnect(connection_);
}

void X11WindowCoverWatcher::watch(std::uint64_t window)
{
    watched_.try_emplace(std::uint32_t(window), false);
    recount();
}

void X11WindowCoverWatcher::readEvents()
{
    bool changed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            changed = true;
            break;
        default:
            break;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        notifier_->setEnabled(false);
        return;
    }
    if (changed)
        recount();
}

void X11WindowCoverWatcher::recount()
{
    if (watched_.empty() || xcb_connection_has_error(connection_))
        return;
    // Bottom to top.
    const std::vector<xcb_window_t> stack = childrenOf(connection_, root_);
    const std::vector<Shown> shown = shownOf(connection_, stack);
    for (auto &[window, wasCovered] : watched_) {
        const xcb_window_t top = topLevelOf(connection_, root_, window);
        const auto at = std::find(stack.begin(), stack.end(), top);
        if (top == 0 || at == stack.end())
            continue;
        const std::size_t index = std::size_t(at - stack.begin());
        bool covered = false;
        for (std::size_t above = index + 1; above < stack.size() && !covered; ++above)
            covered = shown[above].drawn && shown[above].box.holds(shown[index].box);
        if (covered == wasCovered)
            continue;
        wasCovered = covered;
        if (listener_)
            listener_(window, covered);
    }
    // The requests above may have read events into the connection's queue: the socket says nothing of those.
    QMetaObject::invokeMethod(notifier_.get(), [this] { readEvents(); }, Qt::QueuedConnection);
}

} // namespace vellumine::platform
