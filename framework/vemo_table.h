#ifndef VEMO_TABLE_H
#define VEMO_TABLE_H

#include <cstddef>

// Tables of fixed-size entries in exact-size framework blocks, so a table's
// block length says how many entries it was made for.

// The table resized to n entries, the entries past the old length zeroed; a
// null table is made. Null (the old table untouched) when memory is short.
void *vemo_resize_table(void *table, int n, size_t entry);
// Entries the table was made for; 0 for null.
int vemo_table_entries(const void *table, size_t entry);
// Frees a table; null does nothing.
void vemo_free_table(void *table);

#endif
