#ifndef ZORBEL_BROWSER_INSTALL_H
#define ZORBEL_BROWSER_INSTALL_H

// Gives the layers below the cart browser, forum client and exporter their
// calls into them: the runtime's (clearing the download state, restarting
// the browser's animation) and the shell's (the frame loop's forum load, the
// forum cache paths the installers write, the -export switch, the browser
// the kiosk boot enters, the pause menu's favourite). Each program runs it at
// start-up; the shell cannot name the browser, which is built on
// it.
void zorbel_browser_install();

#endif
