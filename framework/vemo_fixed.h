#ifndef VEMO_FIXED_H
#define VEMO_FIXED_H

// 16.16 fixed point: the signed 32-bit word v stands for v / 65536. The
// framework's maths and lines step in it, and the script engine's numbers are
// such words, so the engine takes these from here: this header includes
// nothing and declares nothing to link.
#define VEMO_FIX_ONE  0x10000 // 1.0
#define VEMO_FIX_HALF 0x8000  // 0.5: added before a shift, it rounds to nearest
#define VEMO_FIX_FRAC 0xffff  // the fraction bits

#endif
