// The preview step's two cards. For now each holds only its title: the
// employer form, the year choice, the counters, the findings and the employee
// table come with the preview screen.
#include "salvbox_app.hpp"
#include "widgets.hpp"

namespace salvane {

void SalvboxApp::step_preview_employer() { text("Employeur", 20, INK); }

void SalvboxApp::step_preview_declaration() {
    text("Ann\u00E9e de r\u00E9f\u00E9rence", 20, INK);
}

}  // namespace salvane
