// The desktop program: opens the Salvane window and ends when it is closed.
// A scan thread still running then is abandoned: the process ends at once
// without running static destructors under its feet.
#include <cstdlib>

#include "salvbox_app.hpp"

int main() {
    const int status = salvane::run() ? 0 : 1;
    if (salvane::scan_workers_running() > 0) std::_Exit(status);
    return status;
}
