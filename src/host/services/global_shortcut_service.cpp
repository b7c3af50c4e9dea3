/*
 * Ties system-wide key grabs to the windows that asked for them. A parsed combo is the key of the
 * registration map, so two spellings that parse alike count as one shortcut, while the grabber
 * reports presses by grab id, which is looked up and sent to the owning window through the event
 * bus. A combo may first be held for a window whose page is not ready; its press is remembered
 * when the hold is unregistered and replayed once that window registers the same combo.
 */
#include "host/services/global_shortcut_service.h"

#include "host/command_error.h"
#include "host/event_bus.h"
#include "host/log.h"
#include "host/services/accelerator.h"
#include "platform/key_grabber.h"

#include <algorithm>

namespace vellumine::host {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::host::global_shortcut";

std::string quoted(const std::string &accelerator)
{
    return "\"" + accelerator + "\"";
}

} // namespace

GlobalShortcutService::GlobalShortcutService(platform::KeyGrabber &grabber, EventBus &events)
    : grabber_(grabber), events_(events)
{
    // The listener captures this object, which is why the service cannot be copied and the
    // destructor takes the listener away.
    grabber_.setListener([this](int grabId, platform::KeyState state) { onKey(grabId, state); });
}

GlobalShortcutService::~GlobalShortcutService()
{
    // The listener goes first, so that no key event can reach the service while its grabs are
    // being released.
    grabber_.setListener({});
    for (const auto &[combo, registration] : registrations_)
        grabber_.release(registration.grabId);
}

void GlobalShortcutService::registerShortcuts(const std::vector<std::string> &accelerators, const QString &windowLabel)
{
    std::vector<platform::KeyCombo> done;
    try {
        for (const auto &accelerator : accelerators)
            done.push_back(registerOne(accelerator, windowLabel));
    } catch (...) {
        // Only combos added by this very call are undone; registrations that stood before stay. A
        // list naming one combo twice fails at the second and loses the first as well.
        for (const auto &combo : done) {
            grabber_.release(registrations_.at(combo).grabId);
            registrations_.erase(combo);
        }
        throw;
    }
    // Runs only after the whole list has succeeded, so a press is never replayed for a
    // registration that is then rolled back.
    deliverHeldPress(windowLabel, done);
}

bool GlobalShortcutService::holdFor(const std::string &accelerator, const QString &windowLabel)
{
    // Parsing stands outside the try block: a malformed accelerator throws, whereas a failed grab
    // merely answers false.
    const platform::KeyCombo combo = parseAccelerator(accelerator);
    if (registrations_.contains(combo))
        return false;
    try {
        const int grabId = grabber_.grab(combo);
        registrations_.emplace(combo, Registration{grabId, accelerator, windowLabel, true});
        return true;
    } catch (const platform::KeyGrabError &) {
        return false;
    }
}

void GlobalShortcutService::deliverHeldPress(const QString &windowLabel, const std::vector<platform::KeyCombo> &registered)
{
    const auto waiting = heldPresses_.find(windowLabel);
    // A kept press whose combo is not in this list stays waiting for a later registration by the
    // same window.
    if (waiting == heldPresses_.end() || std::find(registered.begin(), registered.end(), waiting->second) == registered.end())
        return;
    // The reference points into the registration map, so erasing the kept press on the next line
    // leaves it valid. Erasing before sending makes the replay happen once.
    const Registration &registration = registrations_.at(waiting->second);
    heldPresses_.erase(waiting);
    // Delivered after the page's registration has answered, as a press and its release.
    send(registration, platform::KeyState::Pressed);
    send(registration, platform::KeyState::Released);
}

void GlobalShortcutService::send(const Registration &registration, platform::KeyState state)
{
    events_.emitTo(registration.windowLabel, kShortcutEvent,
                   {{"shortcut", registration.accelerator},
                    {"id", registration.grabId},
                    {"state", state == platform::KeyState::Pressed ? "Pressed" : "Released"}});
}

platform::KeyCombo GlobalShortcutService::registerOne(const std::string &accelerator, const QString &windowLabel)
{
    const platform::KeyCombo combo = parseAccelerator(accelerator);
    if (registrations_.contains(combo))
        throw CommandError("shortcut " + quoted(accelerator) + " is already registered");
    try {
        const int grabId = grabber_.grab(combo);
        registrations_.emplace(combo, Registration{grabId, accelerator, windowLabel});
        return combo;
    } catch (const platform::KeyGrabError &error) {
        using Reason = platform::KeyGrabError::Reason;
        switch (error.reason()) {
        case Reason::TakenByOther:
            throw CommandError("shortcut " + quoted(accelerator) + " is already taken by another program");
        case Reason::AlreadyGrabbed:
            throw CommandError("shortcut " + quoted(accelerator) + " is already registered");
        case Reason::NoSuchKey:
            throw CommandError("shortcut " + quoted(accelerator) + " cannot be registered: no key of this keyboard makes \"" +
                               combo.key + "\"");
        case Reason::Unavailable:
            break;
        }
        throw CommandError("shortcut " + quoted(accelerator) + " cannot be registered: " + error.what());
    }
}

void GlobalShortcutService::unregisterShortcuts(const std::vector<std::string> &accelerators)
{
    // All texts are parsed before anything is released, so one malformed accelerator leaves every
    // registration in place.
    std::vector<platform::KeyCombo> combos;
    for (const auto &accelerator : accelerators)
        combos.push_back(parseAccelerator(accelerator));
    for (const auto &combo : combos) {
        const auto it = registrations_.find(combo);
        if (it == registrations_.end())
            continue;
        // Must precede the erase, which destroys the flags. There is one slot per window, so a
        // later held combo that was pressed replaces an earlier one.
        if (it->second.held && it->second.pressedWhileHeld)
            heldPresses_[it->second.windowLabel] = combo;
        grabber_.release(it->second.grabId);
        registrations_.erase(it);
    }
}

bool GlobalShortcutService::isRegistered(const std::string &accelerator) const
{
    return registrations_.contains(parseAccelerator(accelerator));
}

void GlobalShortcutService::onKey(int grabId, platform::KeyState state)
{
    for (auto &[combo, registration] : registrations_) {
        if (registration.grabId != grabId)
            continue;
        if (registration.held) {
            // Repeated presses during a hold collapse into one flag and one log line, and releases
            // are dropped, since the replay makes its own.
            if (state == platform::KeyState::Pressed && !registration.pressedWhileHeld) {
                registration.pressedWhileHeld = true;
                logInfo(kTarget, "shortcut \"" + registration.accelerator + "\" pressed before its window registered it");
            }
            return;
        }
        send(registration, state);
        return;
    }
}

} // namespace vellumine::host
