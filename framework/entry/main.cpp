/*
 * Hands the process arguments to vemo_main and returns its exit status.
 */
#include "vemo_main.h"

int main(int argc, char **argv)
{
    return vemo_main(argc, argv);
}
