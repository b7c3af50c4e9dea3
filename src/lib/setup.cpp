#include "lib/setup.h"

#include "host/web_host.h"
#include "lib/application.h"

namespace vellumine::lib {

void setupApp(Application &application)
{
    host::WindowOptions list;
    list.label = QStringLiteral("list");
    list.url = QStringLiteral("/list");
    list.width = 380;
    list.height = 700;
    application.windows().createWindow(list);
}

} // namespace vellumine::lib
