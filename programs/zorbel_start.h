#ifndef ZORBEL_START_H
#define ZORBEL_START_H

// What a program installs before the player starts: the player as the
// framework's application, and the components built on the shell, which the
// shell cannot name. zorbel (the hardware program) adds
// the Raspberry Pi back end; zorbel_dyn leaves the pins in machine memory.
void zorbel_install_components();

#endif
