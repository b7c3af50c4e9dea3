#pragma once

#include "tray/click_policy.h"

namespace vellumine::host {
class AppHandle;
}

namespace vellumine::tray {

// The application's window `list`, looked up by its label at every use.
class ListWindow : public TrayWindow {
public:
    explicit ListWindow(host::AppHandle &app) : app_(app) {}

    bool exists() const override;
    bool isVisible() const override;
    void hide() override;
    bool show() override;

private:
    host::AppHandle &app_;
};

} // namespace vellumine::tray
