/*
 * Recognises the program's own URLs by scheme, host, port and user; the path plays no part.
 */
#include "host/app_origin.h"

namespace vellumine::host {

bool isAppContent(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("app") && url.host() == QLatin1String("localhost") &&
           url.port() == -1 && url.userInfo().isEmpty();
}

} // namespace vellumine::host
