/*
 * Installs the program's components, then passes the command line to vemo_main.
 */
#include "vemo_main.h"
#include "zorbel_start.h"

int main(int argc, char **argv)
{
    zorbel_install_components();
    return vemo_main(argc, argv);
}
