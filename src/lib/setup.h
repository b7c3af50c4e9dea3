#pragma once

namespace vellumine::lib {

class Application;

// Brings the tray-resident application up once the event loop is ready, step by step in a fixed
// order; each step reports its own failures and the next one still runs.
void setupApp(Application &application);

} // namespace vellumine::lib
