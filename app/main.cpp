// The desktop program: opens the Salvane window and ends when it is closed.
// Every thread allocates from one heap, set before any thread starts, so that
// the memory a scan freed can be given back (platform/memory.hpp); a fault is
// reported to the user first of all (crash_report.hpp). A scan thread still
// running at the end is abandoned: the process ends at once without running
// static destructors under its feet.
#include <cstdlib>

#include "platform/memory.hpp"
#include "system/crash_report.hpp"
#include "screens/salvbox_app.hpp"

int main() {
    salvane::platform::allocate_from_one_heap();
    salvane::install_crash_report();
    const int status = salvane::run() ? 0 : 1;
    if (salvane::scan_workers_running() > 0) std::_Exit(status);
    return status;
}
