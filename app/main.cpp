// The desktop program: opens the Salvane window and ends when it is closed.
// A fault is reported to the user first of all (crash_report.hpp). A scan
// thread still running at the end is abandoned: the process ends at once
// without running static destructors under its feet.
#include <cstdlib>

#include "system/crash_report.hpp"
#include "screens/salvbox_app.hpp"

int main() {
    salvane::install_crash_report();
    const int status = salvane::run() ? 0 : 1;
    if (salvane::scan_workers_running() > 0) std::_Exit(status);
    return status;
}
