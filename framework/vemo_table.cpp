/*
 * Tables of fixed-size entries kept in framework blocks whose length gives the entry count; a
 * resize zeroes every byte past the old length.
 */
#include "vemo_table.h"

#include <cstring>

#include "vemo_memory.h"

void *vemo_resize_table(void *table, int n, size_t entry)
{
    if (n <= 0)
        return nullptr;
    size_t bytes = (size_t)n * entry;
    if (!table)
        return vemo_calloc(bytes);
    size_t old = vemo_block_length(table);
    void *grown = vemo_realloc(table, bytes);
    if (grown && bytes > old)
        memset((char *)grown + old, 0, bytes - old);
    return grown;
}

int vemo_table_entries(const void *table, size_t entry)
{
    // A 40-byte block with 12-byte entries gives 3.
    return table ? (int)(vemo_block_length(table) / entry) : 0;
}

void vemo_free_table(void *table)
{
    if (table)
        vemo_free(table);
}
