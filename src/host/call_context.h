#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellumine::host {

class AppHandle;

// What a command body learns about its call besides the arguments.
struct CallContext {
    // The label of the calling window ("list", "settings", ...); empty for native callers.
    QString windowLabel;
    // The application: windows, events, services. Injected, never read from the arguments.
    AppHandle *app = nullptr;
    // The scope numbers that the admitting grant entries carry (plugin commands only).
    std::vector<std::uint64_t> scopeNumbers;
    // Set once the page that made the call has gone (closed, or another document loaded): work done
    // only for its answer may stop. Null for native callers.
    std::shared_ptr<const std::atomic_bool> pageLeft;
};

} // namespace vellumine::host
