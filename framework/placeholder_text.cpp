// Stands in for fonts and text until they land; the text component replaces
// this file (and keeps the names declared in vemo_text.h).
#include "vemo_text.h"

int vemo_text_init()
{
    return 0;
}

int vemo_text_exit()
{
    return 0;
}
