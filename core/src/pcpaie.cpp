// Placeholder until the module lands.
#include "pcpaie.hpp"
