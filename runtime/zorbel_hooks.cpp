#include "zorbel_hooks.h"

zorbel_runtime_hooks zorbel_hook = {};
