#ifndef ZORBEL_CART_DATA_H
#define ZORBEL_CART_DATA_H

// Cart data: the 64 words a cart keeps between runs, in a file named by the
// id the cart gives cartdata(), inside the machine's cart-data folder.

#include "zorbel_hooks.h"

#define CDATA_ID_MAX    64
#define CDATA_FILE_SIZE 520
#define CDATA_EXTENSION ".zbd.txt"
// The extra milliseconds a failed save's status message shows for.
#define CDATA_FAILED_MESSAGE_MS 1500

// Names the running cart's data file and reads it into the machine's
// cart_data: CDATA_LOADED...
int load_cdata(const char *id);
// Writes the running cart's data. 0 when written or when there is nothing
// to write; 1 when the file could not be written, which keeps the old file
// and leaves cart_data_dirty set so a later save tries again. A failure is
// reported (standard error, the log, a status message) unless it repeats the
// last one reported.
int save_cdata();
int is_legal_cdata_cart_label_char(int c);

#endif
