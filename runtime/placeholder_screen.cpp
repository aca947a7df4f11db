// Placeholder for the screen presentation: the extended-palette glitch is
// drawn by the frame composition, which is not built yet.
#include "zorbel_screen.h"

void activate_extpal_glitch() {}
