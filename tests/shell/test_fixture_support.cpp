/*
 * Defines the one global AppDouble object, app_double, for the shell tests.
 */
#include "shell_fixture.h"

AppDouble app_double;
