#ifndef ZORBEL_SHELL_LINK_H
#define ZORBEL_SHELL_LINK_H

// Installs what the layers below reach of the player: the runtime's player
// table (status messages, the pause menu, the key configuration screen, the
// installers, video capture) and its view of the application record
// (app_link), and the cart formats' view of it (cart_app_link).
void zorbel_install_shell_link();

// Installs the frame loop's table of the shell's own screens and recorders
// (shell_hook).
void zorbel_install_shell_screens();

#endif
