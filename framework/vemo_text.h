#ifndef VEMO_TEXT_H
#define VEMO_TEXT_H

// Fonts and text drawing.
int vemo_text_init();
int vemo_text_exit();

#endif
