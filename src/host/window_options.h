#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace vellumine::host {

// How a window is made; sizes and positions in logical pixels.
struct WindowOptions {
    QString label;
    QString url = QStringLiteral("/");
    QString title;
    double width = 800;
    double height = 600;
    std::optional<double> x, y;
    std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
    bool center = false;
    bool decorations = false;
    bool transparent = false;
    bool alwaysOnTop = false;
    bool skipTaskbar = false;
    bool visible = true;
    bool focus = true;
    bool resizable = true;
    bool incognito = false;
    bool preventOverflow = false;

    // Reads the options object that pages send; throws CommandError for a missing label.
    static WindowOptions fromJson(const nlohmann::json &options, std::string_view command);
};

} // namespace vellumine::host
