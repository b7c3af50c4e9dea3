/*
 * Works out which watched windows are hidden behind another window and tells the listener when
 * that changes. watch() starts following the root window and reads its tree; after that,
 * readEvents() drains the connection, apply() folds events into order_, and recount() compares the
 * result with what was last told. Requests made on the way block for their answers and set asked_,
 * which makes recount() queue another readEvents(). Sequence numbers go into order_ with each
 * fact, so that answers and events can be put in order of time.
 */
#include "platform/x11/x11_window_cover.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <utility>

namespace vellumine::platform {

namespace {

// Turns X geometry into left, top, right and bottom edges. X leaves the border out of width and
// height, so it is added twice: x 10, width 100 and border 2 give a right edge of 114.
ScreenBox boxOf(int x, int y, int width, int height, int border)
{
    return {x, y, x + width + 2 * border, y + height + 2 * border};
}

// Blocks for the server's answer and lists children bottom to top, as X reports them. If the
// window is gone the list is empty and PARENT keeps the caller's value, while SEQUENCE is still
// set.
std::vector<xcb_window_t> childrenOf(xcb_connection_t *connection, xcb_window_t window, xcb_window_t *parent = nullptr,
                                     std::uint32_t *sequence = nullptr)
{
    const xcb_query_tree_cookie_t cookie = xcb_query_tree(connection, window);
    if (sequence)
        *sequence = cookie.sequence;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, cookie, nullptr);
    if (!tree)
        return {};
    if (parent)
        *parent = tree->parent;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> list(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return list;
}

// Every window in LIST as the server shows it now, the requests sent before any answer is read.
std::vector<StackingOrder::Window> describedAll(xcb_connection_t *connection, const std::vector<xcb_window_t> &list)
{
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    attributes.reserve(list.size());
    geometries.reserve(list.size());
    // Sending both requests for all windows first lets the answers come back together, instead of
    // costing two round trips per window.
    for (const xcb_window_t window : list) {
        attributes.push_back(xcb_get_window_attributes(connection, window));
        geometries.push_back(xcb_get_geometry(connection, window));
    }
    std::vector<StackingOrder::Window> described(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        StackingOrder::Window &window = described[i];
        window.id = list[i];
        // The numbers of the two requests date the answers, map state and box separately, so an
        // event can be judged older or newer than each.
        window.mapSince = attributes[i].sequence;
        window.boxSince = geometries[i].sequence;
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(connection, attributes[i], nullptr);
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(connection, geometries[i], nullptr);
        // Gone meanwhile: its destruction is on its way.
        if (a) {
            window.mapped = a->map_state != XCB_MAP_STATE_UNMAPPED;
            // An InputOnly window paints nothing, so it hides nothing below it even when it is
            // mapped and large enough.
            window.drawn = a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        }
        if (g)
            window.box = boxOf(g->x, g->y, g->width, g->height, g->border_width);
        std::free(a);
        std::free(g);
    }
    return described;
}

} // namespace

std::unique_ptr<X11WindowCoverWatcher> X11WindowCoverWatcher::connect(const std::string &display)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // A failed xcb_connect() still hands back a connection object, which has to be released with
    // xcb_disconnect().
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen the display string names: for ":0.1" screenNumber is 1, so one step is
    // taken. If the server has fewer screens, rem reaches 0 and the connect fails.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11WindowCoverWatcher>(new X11WindowCoverWatcher(connection, screens.data->root));
}

// Takes ownership of the connection. The notifier is also the context object of the lambda, so the
// callback ends with it.
X11WindowCoverWatcher::X11WindowCoverWatcher(xcb_connection_t *connection, std::uint32_t root)
    : connection_(connection), root_(root)
{
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
}

X11WindowCoverWatcher::~X11WindowCoverWatcher()
{
    // The notifier goes first because it watches a descriptor that xcb_disconnect() closes. Its
    // end also drops a readEvents() call still queued on it.
    notifier_.reset();
    xcb_disconnect(connection_);
}

void X11WindowCoverWatcher::watch(std::uint64_t window)
{
    if (xcb_connection_has_error(connection_))
        return;
    // Watching a window twice keeps its entry, including the covered state last told, so the
    // listener is not told the same state again.
    watched_.try_emplace(std::uint32_t(window));
    if (!following_)
        follow();
    // Shown again, it may stand in another frame.
    topsStale_ = true;
    // Runs at once, so the listener may be called before watch() returns.
    recount();
}

void X11WindowCoverWatcher::unwatch(std::uint64_t window)
{
    const auto watched = watched_.find(std::uint32_t(window));
    if (watched == watched_.end())
        return;
    // Copied out before the erase, which invalidates the iterator.
    const bool wasCovered = watched->second.covered;
    watched_.erase(watched);
    if (watched_.empty())
        stopFollowing();
    // Shown again, it starts out uncovered until the order says otherwise.
    if (wasCovered && listener_)
        listener_(window, false);
}

// Events are selected before the tree is read. The other way round, a change between the two
// requests would be in neither the tree nor the events.
void X11WindowCoverWatcher::follow()
{
    // Many clients may hear the root's children change; only redirecting them is the manager's own.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    following_ = true;
    readTree();
}

void X11WindowCoverWatcher::stopFollowing()
{
    const std::uint32_t none = 0;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &none);
    // No answer is awaited here, so without the flush the request could stay in xcb's output
    // buffer and the server would go on sending events.
    xcb_flush(connection_);
    following_ = false;
    order_.clear();
}

void X11WindowCoverWatcher::readTree()
{
    // Events stamped before the tree was read are already in it.
    std::uint32_t sequence = 0;
    const std::vector<xcb_window_t> stack = childrenOf(connection_, root_, nullptr, &sequence);
    order_.reset(describedAll(connection_, stack), sequence);
    asked_ = true;
    // The new tree may reflect reparentings whose events were dropped, so the known top-level
    // windows are looked up again.
    topsStale_ = true;
}

void X11WindowCoverWatcher::describe(std::uint32_t window)
{
    const std::vector<StackingOrder::Window> described = describedAll(connection_, {window});
    const StackingOrder::Window &now = described.front();
    // If the window vanished before the answer, drawn is empty and goes in as false, so it covers
    // nothing.
    order_.described(window, now.mapped, now.drawn.value_or(false), now.mapSince, now.box, now.boxSince);
    asked_ = true;
}

// Climbs from parent to parent, one round trip each, until the parent is the root. For a client
// inside a frame, the first step moves to the frame and the second returns it. The result is 0
// when a query fails, when WINDOW is the root itself, or after 16 levels.
std::uint32_t X11WindowCoverWatcher::topLevelOf(std::uint32_t window)
{
    asked_ = true;
    for (int depth = 0; depth < 16; ++depth) {
        xcb_window_t parent = 0;
        childrenOf(connection_, window, &parent);
        if (parent == 0)
            return 0;
        if (parent == root_)
            return window;
        window = parent;
    }
    return 0;
}

bool X11WindowCoverWatcher::drawn(const StackingOrder::Window &window)
{
    if (window.drawn)
        return *window.drawn;
    // Only a window that would cover one of ours is asked what kind it is, and only once.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window.id), nullptr);
    const bool drawn = attributes && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    std::free(attributes);
    asked_ = true;
    // Stored even when the query failed, so a vanished window is put down as not drawn and not
    // asked about again.
    order_.setDrawn(window.id, drawn);
    return drawn;
}

bool X11WindowCoverWatcher::apply(const void *told)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(told);
    const std::uint32_t sequence = event->full_sequence;
    const auto isWatchedOrTop = [this](std::uint32_t window) {
        for (const auto &[id, watched] : watched_)
            if (id == window || watched.top == window)
                return true;
        return false;
    };
    // The high bit marks events sent by another client with SendEvent; masking it leaves the plain
    // event type.
    switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto *created = reinterpret_cast<const xcb_create_notify_event_t *>(event);
        if (created->parent == root_)
            order_.created(created->window, boxOf(created->x, created->y, created->width, created->height, created->border_width),
                           sequence);
        // Watched before the server had made it: its top-level window can be found now.
        topsStale_ = topsStale_ || isWatchedOrTop(created->window);
        return true;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        order_.removed(destroyed->window, sequence);
        // The listener is not told of a destroyed window. With its own entry gone, the check below
        // matches only if it was the top-level window of another watched one.
        watched_.erase(destroyed->window);
        topsStale_ = topsStale_ || isWatchedOrTop(destroyed->window);
        return true;
    }
    case XCB_MAP_NOTIFY: {
        const auto *mapped = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        order_.mapped(mapped->window, true, sequence);
        topsStale_ = topsStale_ || isWatchedOrTop(mapped->window);
        return true;
    }
    case XCB_UNMAP_NOTIFY:
        // Unmapping changes no parent, so the known top-level windows stay valid.
        order_.mapped(reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window, false, sequence);
        return true;
    case XCB_CONFIGURE_NOTIFY: {
        const auto *configured = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
        // The one case that can return false, which makes readEvents() read the whole tree again.
        // above_sibling is the window directly beneath this one, or 0 at the bottom of the stack.
        return order_.configured(configured->window,
                                 boxOf(configured->x, configured->y, configured->width, configured->height,
                                       configured->border_width),
                                 configured->above_sibling, sequence);
    }
    case XCB_GRAVITY_NOTIFY: {
        const auto *moved = reinterpret_cast<const xcb_gravity_notify_event_t *>(event);
        order_.moved(moved->window, moved->x, moved->y, sequence);
        return true;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto *circulated = reinterpret_cast<const xcb_circulate_notify_event_t *>(event);
        order_.circulated(circulated->window, circulated->place == XCB_PLACE_ON_TOP, sequence);
        return true;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto *reparented = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
        if (reparented->parent == root_) {
            const bool known = order_.contains(reparented->window);
            // The event carries a position but no size, so a window arriving at 10, 20 starts with
            // the empty box 10, 20, 10, 20. describe() then fetches its real box, map state and
            // kind.
            order_.created(reparented->window, boxOf(reparented->x, reparented->y, 0, 0, 0), sequence);
            if (!known && order_.contains(reparented->window))
                describe(reparented->window);
        } else {
            order_.removed(reparented->window, sequence);
        }
        // Moving a watched window into or out of a frame changes which top-level window stands for
        // it.
        topsStale_ = topsStale_ || isWatchedOrTop(reparented->window);
        return true;
    }
    default:
        return true;
    }
}

void X11WindowCoverWatcher::catchUp()
{
    // Every event sent before the answer comes before it.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    readEvents();
}

void X11WindowCoverWatcher::readEvents()
{
    // Cleared before draining, since the loop takes whatever earlier answers left in the queue.
    // Requests made from here on set it again.
    asked_ = false;
    // Once false, the remaining events are freed unapplied. Nothing is lost, as the server sent
    // them before the tree read that follows.
    bool matches = true;
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
        // Told before the root stopped being followed, or after the order went wrong: read anew below.
        if (following_ && matches)
            matches = apply(event);
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        // A closed socket stays readable, so an enabled notifier would keep firing.
        notifier_->setEnabled(false);
        return;
    }
    if (!following_)
        return;
    // Every watched window was destroyed without being hidden first.
    if (watched_.empty()) {
        stopFollowing();
        return;
    }
    if (!matches)
        readTree();
    // Comes after readTree(), which marks the top-level windows stale for recount() to look up.
    recount();
}

// Looks up stale top-level windows, then recomputes each covered state. The queued readEvents() at
// the end repeats this until a pass needs no request, so the cycle stops by itself.
void X11WindowCoverWatcher::recount()
{
    if (topsStale_) {
        topsStale_ = false;
        for (auto &[id, watched] : watched_)
            watched.top = topLevelOf(id);
    }
    // Changes are gathered first and told after the loop, so a listener that calls unwatch() does
    // not alter watched_ while it is being walked.
    std::vector<std::pair<std::uint32_t, bool>> changes;
    for (auto &[id, watched] : watched_) {
        bool covered = false;
        // The assignment in the condition is intended: the loop stops at the first drawn holder.
        // With an InputOnly holder followed by a drawn one, covered goes false, then true, and
        // later holders are not asked about.
        for (const StackingOrder::Window *holder : order_.holdersAbove(watched.top))
            if ((covered = drawn(*holder)))
                break;
        if (covered != watched.covered) {
            watched.covered = covered;
            changes.emplace_back(id, covered);
        }
    }
    if (listener_)
        for (const auto &[id, covered] : changes)
            listener_(id, covered);
    // The answers to our requests may have brought events into the connection's queue: the socket
    // says nothing of those.
    if (std::exchange(asked_, false))
        QMetaObject::invokeMethod(notifier_.get(), [this] { readEvents(); }, Qt::QueuedConnection);
}

} // namespace vellumine::platform
