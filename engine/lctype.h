/*
** Character classes of the engine, ASCII only and independent of the C
** locale: bytes 128-255 belong to no class.
*/
#ifndef lctype_h
#define lctype_h

#include "llimits.h"

#define ALPHABIT  0 /* letters and '_' */
#define DIGITBIT  1
#define PRINTBIT  2
#define SPACEBIT  3 /* space, \t, \n, \v, \f, \r */
#define XDIGITBIT 4

#define MASK(B) (1 << (B))

/* indexed by c + 1, so that the end of input (-1) can be classified too */
extern const lu_byte luai_ctype_[UCHAR_MAX + 2];

#define testprop(c, p) (luai_ctype_[(c) + 1] & (p))

#define lislalpha(c) testprop(c, MASK(ALPHABIT))
#define lislalnum(c) testprop(c, (MASK(ALPHABIT) | MASK(DIGITBIT)))
#define lisdigit(c)  testprop(c, MASK(DIGITBIT))
#define lisspace(c)  testprop(c, MASK(SPACEBIT))
#define lisprint(c)  testprop(c, MASK(PRINTBIT))
#define lisxdigit(c) testprop(c, MASK(XDIGITBIT))

/* only for letters */
#define ltolower(c) ((c) | ('A' ^ 'a'))

#endif
