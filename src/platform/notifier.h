#pragma once

#include <memory>
#include <string>

namespace vellumine::platform {

struct Notification {
    std::string title;
    std::string body;
    // An icon name of the theme or a file path; empty for the service's default.
    std::string icon;
};

// Desktop notifications. Calls may block for a moment: keep them off the GUI thread.
class Notifier {
public:
    virtual ~Notifier() = default;

    // Whether a notification service runs (or can be started) in this session.
    virtual bool isAvailable() const = 0;
    // Throws std::runtime_error with the service's reason.
    virtual void show(const Notification &notification) const = 0;
};

// Freedesktop notifications on the session bus, sent in APPLICATION_NAME's name.
std::unique_ptr<Notifier> createSessionNotifier(const std::string &applicationName);

} // namespace vellumine::platform
