#ifndef ZORBEL_SCREEN_H
#define ZORBEL_SCREEN_H

// Screen presentation.

// Starts the short distortion shown when extended colours are first used.
void activate_extpal_glitch();

#endif
