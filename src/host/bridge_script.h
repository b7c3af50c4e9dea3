#pragma once

#include <QString>

namespace vellumine::host {

// The user script a page gets at document creation: the web channel client, then our bootstrap with
// this window's facts (label, platform, path separator).
QString bridgeUserScript(const QString &label);

} // namespace vellumine::host
