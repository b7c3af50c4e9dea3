#pragma once

namespace vellumine::host {

class CommandTable;

// plugin:dialog|open {options: {title?, defaultPath?, filters?: [{name, extensions}], multiple?,
//   directory?, canCreateDirectories?}} -> null | path | [path, ...] (an array when `multiple`),
// plugin:dialog|save {options: {title?, defaultPath?, filters?, canCreateDirectories?}} -> null | path,
// plugin:dialog|message {message, title?, kind?: "info" | "warning" | "error",
//   buttons?: "Ok" | "OkCancel" | "YesNo", okLabel?, cancelLabel?} -> "Ok" | "Cancel" | "Yes" | "No"
//   (the labels rename the first and second button; the answer keeps the role names).
// The dialogs are modal to the calling window only and answer when they close: nothing waits in a
// nested event loop.
void registerDialogCommands(CommandTable &table);

} // namespace vellumine::host
