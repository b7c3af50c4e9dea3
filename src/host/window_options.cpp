/*
 * Turns the options object of a window command into a WindowOptions, reading the fields through
 * one CommandArgs that also carries the command's name. Fields that yield nothing get a fallback
 * or stay empty, so applyCreationOptions() can take the result as it is.
 */
#include "host/window_options.h"

#include "host/command_args.h"

namespace vellumine::host {

WindowOptions WindowOptions::fromJson(const nlohmann::json &json, std::string_view command)
{
    const CommandArgs option(json, command);
    WindowOptions options;
    options.label = QString::fromStdString(option.string("label"));
    // An empty url counts as no url: both leave the struct's "/" in place.
    if (auto url = option.optionalString("url"); url && !url->empty())
        options.url = QString::fromStdString(*url);
    options.title = QString::fromStdString(option.optionalString("title").value_or(""));
    // Width and height fall back on the struct's own 800 by 600. The optional fields below stay
    // empty instead, which later code tells apart from a given 0.
    options.width = option.optionalNumber("width").value_or(options.width);
    options.height = option.optionalNumber("height").value_or(options.height);
    options.x = option.optionalNumber("x");
    options.y = option.optionalNumber("y");
    options.minWidth = option.optionalNumber("minWidth");
    options.minHeight = option.optionalNumber("minHeight");
    options.maxWidth = option.optionalNumber("maxWidth");
    options.maxHeight = option.optionalNumber("maxHeight");
    // These fallbacks repeat the struct's initialisers, so a changed default has to be changed in
    // both places.
    options.center = option.optionalBoolean("center").value_or(false);
    options.decorations = option.optionalBoolean("decorations").value_or(false);
    options.transparent = option.optionalBoolean("transparent").value_or(false);
    options.alwaysOnTop = option.optionalBoolean("alwaysOnTop").value_or(false);
    options.skipTaskbar = option.optionalBoolean("skipTaskbar").value_or(false);
    options.visible = option.optionalBoolean("visible").value_or(true);
    options.focus = option.optionalBoolean("focus").value_or(true);
    options.resizable = option.optionalBoolean("resizable").value_or(true);
    options.incognito = option.optionalBoolean("incognito").value_or(false);
    options.preventOverflow = option.optionalBoolean("preventOverflow").value_or(false);
    return options;
}

} // namespace vellumine::host
