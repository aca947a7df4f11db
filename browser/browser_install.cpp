// Linking this file (both programs ask for zorbel_browser_linked by name)
// gives the frame loop its forum-load poller before main runs; the shell
// itself cannot name the browser, which is built on top of it.
#include "zorbel_forum.h"

extern "C" {
extern int zorbel_browser_linked;
int zorbel_browser_linked = (zorbel_forum_install(), 1);
}
