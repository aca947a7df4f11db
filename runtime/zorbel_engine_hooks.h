#ifndef ZORBEL_ENGINE_HOOKS_H
#define ZORBEL_ENGINE_HOOKS_H

// Points the script engine's calls into the runtime (the peek operators and
// the script allocator) at the machine.
void zorbel_install_engine_hooks();

#endif
