// What the window room may include of the others: the GDI room's seam and the display it drives.
#include "display/display.h"
#include "gdi/gdi_seam.h"
#include "kernel/clock.h"
