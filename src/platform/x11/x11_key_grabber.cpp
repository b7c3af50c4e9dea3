/*
 * Grabs key combinations on the X root window and tells a listener when a grabbed key goes down
 * and up. connect() opens the display and prepares the keyboard map, grab() turns a combination
 * into keycodes and claims them in every lock variant, and release() gives them back. Events come
 * in through a socket notifier, or through a zero timer after a grab, and both lead to
 * readEvents(), which passes presses and releases on. held_ and heldKeycode_ link a press to its
 * release and keep auto-repeat from reaching the listener.
 */
#include "platform/x11/x11_key_grabber.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xproto.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include <algorithm>
#include <cstdlib>

namespace vellumine::platform {

namespace {

// The modifiers that tell one combination from another. Lock keys and mouse buttons also show in
// an event's state and are masked out before the comparison.
constexpr std::uint16_t kComparedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// The core X error for a grab that another client already holds.
constexpr std::uint8_t kBadAccess = 10;

std::uint16_t xModifiers(std::uint32_t modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & kShift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kControl)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kAlt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & kSuper)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Gives 0 for a key it cannot name, which grab() reports as NoSuchKey.
xcb_keysym_t keysymFor(const std::string &key)
{
    if (key.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(key[0]);
        if (c >= 'A' && c <= 'Z')
            return xcb_keysym_t(c - 'A' + 'a'); // the keyboard map lists the unshifted letter first
        // The space character is left out here; it goes by the name "Space" in the table below.
        if (c > 0x20 && c < 0x7f)
            return xcb_keysym_t(c); // Latin-1 keysyms equal their characters
        return 0;
    }
    // The length test leaves a lone "F" to the letters above. "F5" gives XK_F1 + 4, while "F0" and
    // "F25" give 0.
    if (key.size() >= 2 && key[0] == 'F' && std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int number = std::atoi(key.c_str() + 1);
        return number >= 1 && number <= 24 ? xcb_keysym_t(XK_F1 + number - 1) : 0;
    }
    static const std::map<std::string, xcb_keysym_t> named = {
        {"Space", XK_space},       {"Enter", XK_Return},       {"Tab", XK_Tab},
        {"Escape", XK_Escape},     {"Backspace", XK_BackSpace}, {"Delete", XK_Delete},
        {"Insert", XK_Insert},     {"Home", XK_Home},          {"End", XK_End},
        {"PageUp", XK_Page_Up},    {"PageDown", XK_Page_Down}, {"ArrowUp", XK_Up},
        {"ArrowDown", XK_Down},    {"ArrowLeft", XK_Left},     {"ArrowRight", XK_Right},
    };
    const auto it = named.find(key);
    return it == named.end() ? 0 : it->second;
}

} // namespace

struct X11KeyGrabber::Connection {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;
    // Stays at Mod2 when the modifier mapping cannot be read or does not list a Num_Lock key.
    std::uint16_t numLock = XCB_MOD_MASK_2;

    ~Connection()
    {
        if (symbols)
            xcb_key_symbols_free(symbols);
        if (connection)
            xcb_disconnect(connection);
    }

    std::vector<xcb_keycode_t> keycodesOf(xcb_keysym_t keysym) const
    {
        std::vector<xcb_keycode_t> keycodes;
        // The library returns an allocated array ended by XCB_NO_SYMBOL, or null when no key makes
        // the keysym, which leaves the result empty.
        if (xcb_keycode_t *found = xcb_key_symbols_get_keycode(symbols, keysym)) {
            for (xcb_keycode_t *code = found; *code != XCB_NO_SYMBOL; ++code)
                if (std::find(keycodes.begin(), keycodes.end(), *code) == keycodes.end())
                    keycodes.push_back(*code);
            std::free(found);
        }
        return keycodes;
    }

    // NumLock is whichever modifier the server maps the Num_Lock key to; usually Mod2.
    void findNumLock()
    {
        const auto numLockKeys = keycodesOf(XK_Num_Lock);
        xcb_get_modifier_mapping_reply_t *mapping =
            xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
        if (!mapping)
            return;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int i = 0; i < perModifier; ++i) {
                // The reply is a table of eight rows, one for each modifier from Shift to Mod5,
                // with perModifier slots in a row; 0 marks an unused slot. With 4 slots, Mod2 is
                // row 4 and takes slots 16 to 19, and its mask is 1 << 4 = 16.
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                if (code != 0 && std::find(numLockKeys.begin(), numLockKeys.end(), code) != numLockKeys.end())
                    numLock = std::uint16_t(1u << modifier);
            }
        std::free(mapping);
    }
};

std::unique_ptr<X11KeyGrabber> X11KeyGrabber::connect(const std::string &display)
{
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // A failed xcb_connect still returns an object that has to be disconnected; the Connection
    // destructor does that on each early return here.
    if (!x->connection || xcb_connection_has_error(x->connection))
        return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->connection));
    // xcb_connect sets screenNumber to the screen the display name asks for, and the roots can
    // only be reached by stepping through them.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    x->root = screens.data->root;
    x->symbols = xcb_key_symbols_alloc(x->connection);
    if (!x->symbols)
        return nullptr;
    x->findNumLock();
    return std::unique_ptr<X11KeyGrabber>(new X11KeyGrabber(std::move(x)));
}

X11KeyGrabber::X11KeyGrabber(std::unique_ptr<Connection> connection) : x_(std::move(connection))
{
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x_->connection), QSocketNotifier::Read);
    // The notifier is also the context object, so the callback goes away with it and cannot run on
    // a destroyed grabber.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
}

X11KeyGrabber::~X11KeyGrabber()
{
    // The notifier goes first, which also drops a pending timer from readEventsSoon(), so no event
    // is handled while the grabs are given back.
    notifier_.reset();
    for (const auto &[id, grab] : grabs_)
        ungrab(grab);
    // The ungrab requests are only queued until now, and disconnecting does not send them.
    xcb_flush(x_->connection);
}

void X11KeyGrabber::setListener(Listener listener)
{
    listener_ = std::move(listener);
}

int X11KeyGrabber::grab(const KeyCombo &combo)
{
    if (xcb_connection_has_error(x_->connection))
        throw KeyGrabError(KeyGrabError::Reason::Unavailable, "the X connection is broken");
    const xcb_keysym_t keysym = keysymFor(combo.key);
    // A keysym can sit on several keys, and each of their keycodes is grabbed, so that any of them
    // triggers the combination.
    Grab wanted{xModifiers(combo.modifiers), {}};
    if (keysym != 0)
        for (const xcb_keycode_t code : x_->keycodesOf(keysym))
            wanted.keycodes.push_back(code);
    if (wanted.keycodes.empty())
        throw KeyGrabError(KeyGrabError::Reason::NoSuchKey, "no key makes " + combo.key);

    // X would silently hand a second grab of the same key and modifiers to the first one.
    for (const auto &[id, held] : grabs_)
        if (held.modifiers == wanted.modifiers)
            for (const auto code : wanted.keycodes)
                if (std::find(held.keycodes.begin(), held.keycodes.end(), code) != held.keycodes.end())
                    throw KeyGrabError(KeyGrabError::Reason::AlreadyGrabbed, "grabbed already");

    // Every lock variant: X compares the modifier state exactly, CapsLock and NumLock included.
    const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, x_->numLock, std::uint16_t(XCB_MOD_MASK_LOCK | x_->numLock)};
    // All requests go out before the first check, so their answers travel together instead of
    // costing a round trip each. A key with one keycode makes four requests; with NumLock on Mod2
    // the variants add 0, 2, 16 and 18 to the modifiers.
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto code : wanted.keycodes)
        for (const auto variant : variants)
            cookies.push_back(xcb_grab_key_checked(x_->connection, 1, x_->root, wanted.modifiers | variant, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool taken = false;
    bool failed = false;
    // The loop goes on after an error, so that each error is collected and freed, and a BadAccess
    // is noticed even when another error came first.
    for (const auto cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(x_->connection, cookie)) {
            (error->error_code == kBadAccess ? taken : failed) = true;
            std::free(error);
        }
    }
    // Placed before the throws because the checks above may have read events of earlier grabs,
    // which need handling whether or not this grab succeeds.
    readEventsSoon();
    // The grab counts only as a whole: if one variant fails, those that succeeded are given back
    // too.
    if (taken || failed || xcb_connection_has_error(x_->connection)) {
        // Ungrabbing touches only this client's own grabs, so the other program keeps its own. The
        // round trip makes sure the variants are free again before the caller hears of the failure.
        ungrab(wanted);
        // The reply's content does not matter. The server handles requests in order, so once it
        // answers this one, the ungrabs before it are done.
        std::free(xcb_get_input_focus_reply(x_->connection, xcb_get_input_focus(x_->connection), nullptr));
        if (taken)
            throw KeyGrabError(KeyGrabError::Reason::TakenByOther, "taken by another client");
        throw KeyGrabError(KeyGrabError::Reason::Unavailable, "the X server refused the grab");
    }
    const int id = nextId_++;
    grabs_.emplace(id, std::move(wanted));
    return id;
}

void X11KeyGrabber::release(int grabId)
{
    const auto it = grabs_.find(grabId);
    if (it == grabs_.end())
        return;
    ungrab(it->second);
    xcb_flush(x_->connection);
    grabs_.erase(it);
    // Forgets the press too, so the listener gets no Released for a grab that is gone.
    if (held_ == grabId)
        held_.reset();
}

void X11KeyGrabber::ungrab(const Grab &grab)
{
    // These must be the same variants that grab() used, or some would stay grabbed. The requests
    // are only queued; callers flush them or make a round trip.
    const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, x_->numLock, std::uint16_t(XCB_MOD_MASK_LOCK | x_->numLock)};
    for (const auto code : grab.keycodes)
        for (const auto variant : variants)
            xcb_ungrab_key(x_->connection, code, x_->root, grab.modifiers | variant);
}

// Request checks may have read events off the socket already; the notifier would not fire for them.
void X11KeyGrabber::readEventsSoon()
{
    // A zero timer runs from the event loop, so the listener is not called from inside grab(),
    // before the caller has the new id.
    QTimer::singleShot(0, notifier_.get(), [this] { readEvents(); });
}

void X11KeyGrabber::readEvents()
{
    xcb_generic_event_t *next = nullptr;
    // next holds an event that was read ahead while looking at a release; it is handled before
    // another one is polled.
    while (xcb_generic_event_t *event = next ? next : xcb_poll_for_event(x_->connection)) {
        next = nullptr;
        // The top bit only marks events sent by another client, so it is removed to get the plain
        // type.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            onPress(press->detail, press->state);
        } else if (type == XCB_KEY_RELEASE) {
            const auto *release = reinterpret_cast<xcb_key_release_event_t *>(event);
            // Auto-repeat sends a release and a press with the same time stamp: not a real release.
            next = xcb_poll_for_event(x_->connection);
            const auto *repeat = reinterpret_cast<xcb_key_press_event_t *>(next);
            if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS && repeat->detail == release->detail &&
                repeat->time == release->time) {
                // A release and a press of keycode 38 both stamped 500 are dropped as a pair, and
                // the key still counts as held. Any other event read ahead stays in next for the
                // following turn.
                std::free(next);
                next = nullptr;
            } else {
                onRelease(release->detail);
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            // Refreshes the cached keyboard map, so that a later grab() looks up its keysym in the
            // new layout.
            xcb_refresh_keyboard_mapping(x_->symbols, reinterpret_cast<xcb_mapping_notify_event_t *>(event));
        }
        std::free(event);
    }
    // A broken connection's socket can stay readable, which would make the notifier fire again and
    // again.
    if (xcb_connection_has_error(x_->connection))
        notifier_->setEnabled(false);
}

void X11KeyGrabber::onPress(std::uint8_t keycode, std::uint16_t state)
{
    if (held_ && keycode == heldKeycode_)
        return; // the held key repeating
    // With NumLock on Mod2, Control gives a state of 4 + 16 = 20; the mask leaves 4, which equals
    // the modifiers stored for the grab.
    const std::uint16_t modifiers = state & kComparedModifiers;
    for (const auto &[id, grab] : grabs_) {
        if (grab.modifiers != modifiers ||
            std::find(grab.keycodes.begin(), grab.keycodes.end(), keycode) == grab.keycodes.end())
            continue;
        // Recorded before the listener runs, so a listener that releases this grab finds it held
        // and can clear it.
        held_ = id;
        heldKeycode_ = keycode;
        if (listener_)
            listener_(id, KeyState::Pressed);
        // Leaves the loop right after the call, because the listener may have changed grabs_.
        return;
    }
}

// Matched by the key alone: the modifiers may have been let go first.
void X11KeyGrabber::onRelease(std::uint8_t keycode)
{
    if (!held_ || keycode != heldKeycode_)
        return;
    // The id is copied and the held state cleared before the call, so the listener already finds
    // no key held.
    const int id = *held_;
    held_.reset();
    if (listener_)
        listener_(id, KeyState::Released);
}

} // namespace vellumine::platform
