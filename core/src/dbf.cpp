// Placeholder until the module lands.
#include "dbf.hpp"
