// The export step's card. For now it holds only its title: the summary, the
// remaining errors and the save come with the export screen.
#include "salvbox_app.hpp"
#include "widgets.hpp"

namespace salvane {

void SalvboxApp::step_export() { text("Exporter le pack", 20, INK); }

}  // namespace salvane
