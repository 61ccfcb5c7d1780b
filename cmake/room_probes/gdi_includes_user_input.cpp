// Planted violation: the GDI room including a header the window room shares, from below it.
#include "user/input.h"
