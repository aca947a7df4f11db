#ifndef ZORBEL_RUN_CHAIN_H
#define ZORBEL_RUN_CHAIN_H

// The run chain: a stack of breadcrumbs, each the way back to the cart that
// loaded the next one. load() with a label pushes one, load() without one
// empties the chain, and following the newest breadcrumb runs that cart
// again with the parameter string it had when it was left.

#include <cstdint>

#define RUN_CHAIN_SIZE       512
#define RUN_CHAIN_FILE_SIZE  256
#define RUN_CHAIN_LABEL_SIZE 32
#define RUN_CHAIN_PARAM_SIZE 1028

struct run_chain_entry {
    char file[RUN_CHAIN_FILE_SIZE];
    char label[RUN_CHAIN_LABEL_SIZE];
    char param[RUN_CHAIN_PARAM_SIZE];
    int32_t pending; // 1 while the load that pushed it has not finished
};

extern run_chain_entry run_chain_item[RUN_CHAIN_SIZE];
extern int run_chain_items;

// Pushes the way back to file with the running cart's parameter string. A
// label longer than its field is cut short; a path that does not fit, or a
// push onto a full chain, is refused: 0 pushed, -1 refused.
int add_run_chain_item(const char *file, const char *label, int pending);
// Empties the chain; the devkit notice may show again.
void reset_run_chain();
void pop_run_chain();

// The newest entry's fields; null for an empty chain.
const char *get_run_chain_label();
const char *get_run_chain_filename();
const char *get_run_chain_param_str();

// A download that pushed the newest entry was given up or arrived.
void run_chain_cancel_pending();
void run_chain_confirm_pending();

// Loads the newest entry's cart and asks for it to run, dropping the entry
// and closing the pause menu: 1 when the chain had an entry, 0 when empty.
// An entry whose cart cannot be loaded is dropped with a status message and
// nothing runs.
int follow_current_breadcrumb();

#endif
