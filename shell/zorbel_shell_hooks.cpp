#include "zorbel_shell_hooks.h"

zorbel_shell_hooks shell_hook;
