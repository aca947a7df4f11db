#ifndef ZORBEL_SHELL_LINK_H
#define ZORBEL_SHELL_LINK_H

// Points the runtime's calls into the shell (status messages, screenshots,
// the video ring) at the shell's functions.
void zorbel_install_shell_link();

#endif
