#pragma once

#include "host/app_folders.h"
#include "host/application_context.h"

#include <any>
#include <map>
#include <typeindex>

namespace vellumine::host {

class EventBus;
class WebHost;

// The application handle that command bodies and native features receive: the context, the
// folders, the event bus, the windows and the services (looked up by type).
class AppHandle {
public:
    AppHandle(const ApplicationContext &context, AppFolders folders, EventBus &events, WebHost *windows)
        : context_(context), folders_(std::move(folders)), events_(events), windows_(windows)
    {
    }

    const ApplicationContext &context() const { return context_; }
    const AppFolders &folders() const { return folders_; }
    EventBus &events() const { return events_; }
    // Null in native tests that run without windows.
    WebHost *windows() const { return windows_; }
    void setWindows(WebHost *windows) { windows_ = windows; }

    // Services are owned elsewhere; the handle only finds them. Register before the event loop starts.
    template <class Service> void addService(Service *service) { services_[typeid(Service)] = service; }
    template <class Service> Service *service() const
    {
        const auto it = services_.find(typeid(Service));
        return it == services_.end() ? nullptr : std::any_cast<Service *>(it->second);
    }

private:
    const ApplicationContext &context_;
    AppFolders folders_;
    EventBus &events_;
    WebHost *windows_;
    std::map<std::type_index, std::any> services_;
};

} // namespace vellumine::host
