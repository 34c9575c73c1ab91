// Placeholder until the module lands.
#include "validate.hpp"
