#pragma once

#include "host/app_folders.h"
#include "host/application_context.h"
#include "host/asset_scheme_handler.h"

namespace vellumine::host {

// The asset protocol's scope from its settings: a path is refused when a deny pattern matches it,
// else served when an allow pattern does. Paths are resolved (links, "..") before they are matched.
AssetSchemeHandler::ScopeCheck assetScopeCheck(const AssetProtocolSettings &settings, const AppFolders &folders);

} // namespace vellumine::host
