// Placeholder until the module lands.
#include "pack.hpp"
