#ifndef VEMO_GUI_H
#define VEMO_GUI_H

// GUI elements.
int vemo_gui_init();
int vemo_gui_exit();
int vemo_process_gui();

#endif
