// The desktop program: opens the Salvane window and ends when it is closed.
// A scan thread still running then is abandoned: the process ends at once
// without running static destructors under its feet.
#include <cstdlib>

#include "salvbox_app.hpp"

int main() {
    salvane::run();
    if (salvane::scan_workers_running() > 0) std::_Exit(0);
    return 0;
}
