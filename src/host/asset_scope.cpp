/*
 * Builds the asset path check: the allow and deny patterns and the app's folders become one
 * PathScope, which each later check asks.
 */
#include "host/asset_scope.h"

#include "host/scope/path_scope.h"

namespace vellumine::host {

AssetSchemeHandler::ScopeCheck assetScopeCheck(const AssetProtocolSettings &settings, const AppFolders &folders)
{
    const scope::ScopeRecord record{{settings.scopeAllow.begin(), settings.scopeAllow.end()},
                                    {settings.scopeDeny.begin(), settings.scopeDeny.end()}};
    // Copies of the check share this one constant PathScope.
    return [scope = std::make_shared<const scope::PathScope>(record, scope::ScopeFolders::from(folders))](
               const std::string &path) { return scope->admits(path); };
}

} // namespace vellumine::host
