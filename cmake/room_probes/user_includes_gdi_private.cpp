// Planted violation: the window room reaching into the GDI room's private model.
#include "gdi/gdi_private.h"
