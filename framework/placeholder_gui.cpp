// Stands in for GUI elements until they land; the GUI component replaces this
// file (and keeps the names declared in vemo_gui.h).
#include "vemo_gui.h"

int vemo_gui_init()
{
    return 0;
}

int vemo_gui_exit()
{
    return 0;
}

int vemo_process_gui()
{
    return 0;
}
