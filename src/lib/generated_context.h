#pragma once

#include "host/application_context.h"

#include <optional>

namespace vellumine::lib {

// Builds the application context from the build-time configuration; copies the asset record.
void generatedContext(std::optional<host::ApplicationContext> &storage, const host::FrontEndAssets &assets);

} // namespace vellumine::lib
