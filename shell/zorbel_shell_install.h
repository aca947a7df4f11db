#ifndef ZORBEL_SHELL_INSTALL_H
#define ZORBEL_SHELL_INSTALL_H

// Installs what the layers below reach of the player: the runtime's player
// table (status messages, the pause menu, the key configuration screen, the
// installers, video capture) and its view of the application record
// (zorbel_app_ref), and the cart formats' view of it (zorbel_cart_app_ref).
void zorbel_install_shell_tables();

// Installs the frame loop's table of the shell's own screens and recorders
// (zorbel_shell_hook).
void zorbel_install_shell_screens();

#endif
