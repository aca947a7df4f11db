#ifndef ZORBEL_PROGRAM_H
#define ZORBEL_PROGRAM_H

// Program assembly: the cart's code tabs joined, preprocessed and placed
// between the header script and the main-loop script, then compiled into the
// cart's script state.

#include <cstddef>

struct vemo_zorbel_cart;

#define ZORBEL_CODE_BUFFER_SIZE 0x40000
#define ZORBEL_CODE_CHAR_LIMIT  65535
#define ZORBEL_TOKEN_LIMIT      8192
#define ZORBEL_TAB_SEPARATOR    "\n-->8\n"
#define ZORBEL_INITIAL_SLICE    0x44444

// The assembled program of the last run_program.
extern char lua_code_buffer[ZORBEL_CODE_BUFFER_SIZE];

// Exactly two lines; the cart's code starts on line 3.
extern const char zorbel_header_script[];
// Begins with a line break; drives _init, _update/_update60 and _draw.
extern const char zorbel_mainloop_script[];
// Follows a console command instead of the main-loop script.
extern const char zorbel_command_suffix[];
// Put in front of the code of the oldest carts that need it.
extern const char zorbel_legacy_api[];

#define ZORBEL_SHORT_COMMANDS 23
extern const char *const short_command[ZORBEL_SHORT_COMMANDS];

void run_cart();
// 1 when the machine now runs the program; 0 when it was refused (its
// messages printed) or there was nothing to resume.
int run_program(const char *text, int command);

// The 16 code tabs joined with the tab separator into out (capacity bytes);
// 0, or -1 when they do not fit (out then holds an empty text).
int zorbel_join_code_tabs(char *out, size_t capacity);
// Into the loaded cart's code; 0, or -1 when the tabs do not fit in it.
int merge_code_from_tabs();
void split_code_to_tabs();
// The cart's code as splitting it into the code tabs and joining them again
// leaves it (a last tab that is empty dropped with its separator), the tabs
// untouched: the code a prepared cart is hashed with. 0, or -1 with the code
// unchanged when memory is short.
int zorbel_code_through_tabs(vemo_zorbel_cart *cart);

// The cart id of a path: the run of 0-9, a-z, "_" and "-" that ends just
// before its first ".zb"; empty when there is none or it begins the path.
void zorbel_cart_id_from_path(const char *path, char *out, size_t capacity);

// The include hook, or a bounded copy without it; 0, 1 for a refused
// #include (its message printed), 2 when the text does not fit.
int zorbel_flatten(const char *source, char *out, size_t capacity);

#endif
