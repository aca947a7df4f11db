/*
** Number services of the engine over raw 16.16 words: the arithmetic
** dispatcher, reading a numeral and writing a number's text. Every number
** that becomes text goes through zorbel_fixed_to_string and every text that
** becomes a number through luaO_str2d, so neither may depend on the C locale.
*/
#ifndef lnumber_h
#define lnumber_h

#include <stddef.h>
#include <stdint.h>

/* the least size of a buffer handed to the writers below */
#define ZB_NUMBER_BUFSIZE 32

/* Arithmetic operation codes 0..19, in the order of the events "__add" to
   "__unm": + - * / % ^ & | ^^ << >> >>> <<> >>< ~ \ @ % $ and unary -.
   The peek codes read machine memory through the engine hooks; an unknown
   code gives 0. Never fails. */
int32_t luaO_arith(int op, int32_t a, int32_t b);

/* Reads the whole of s (NUL-terminated, len bytes) as a numeral: decimal,
   "0x" hexadecimal or "0b" binary, with fractions; white space may surround
   it. Returns 1 with the number in *result, else 0 (*result may then have
   been written). */
int luaO_str2d(const char *s, size_t len, int32_t *result);

/* Writes the text of raw value n with its NUL into buf (at least
   ZB_NUMBER_BUFSIZE bytes) and returns its length, at most 11: at most four
   decimals, and a value within about 0.0001 of a whole number prints as that
   whole number. */
int zorbel_fixed_to_string(char *buf, int32_t n);

/* Pieces of the engine's message formatter. "%d" and "%f" take an int that
   is a 16.16 value (a line number k is passed as k << 16) and print it as a
   number; "%p" prints the low 32 bits of the pointer as "0x%x", the same on
   every host. Both write into a buffer of ZB_NUMBER_BUFSIZE bytes and return
   the length. */
int zorbel_format_fixed_arg(char *buf, int arg);
int zorbel_format_pointer(char *buf, const void *p);

#endif
