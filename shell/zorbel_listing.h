#ifndef ZORBEL_LISTING_H
#define ZORBEL_LISTING_H

// The console's folder listing (ls): the current folder's sub-folders, then
// its carts (and, with a pattern that begins with '*', its other files),
// printed a line at a time by the stopped machine's frames and held at
// "--more--" when the page's lines run out. Nothing in the player starts
// one; the frame loop and the shut-down still serve a listing in progress.

#include <cstdint>

#include "vemo_path.h"

#define ZORBEL_LISTING_PATTERN 1024

enum {
    ZORBEL_LISTING_NONE = 0,
    ZORBEL_LISTING_START = 1, // the heading not printed yet
    ZORBEL_LISTING_FOLDERS = 2,
    ZORBEL_LISTING_FILES = 3,
};

struct zorbel_listing {
    int32_t stage; // ZORBEL_LISTING_NONE...
    // Lines still to print before the listing waits at "--more--".
    int32_t lines_left;
    // The files to list: "*" lists every file, any other pattern the carts.
    char pattern[ZORBEL_LISTING_PATTERN];
    // The folder search; while has_entry is set it holds the next line.
    vemo_find_data find;
    int32_t has_entry;
};

extern zorbel_listing zorbel_ls;

// One step of a listing in progress while lines are left: the heading
// ("directory: /" and the folder) on the first, then one entry.
void zorbel_list_files();
// Ends a listing in progress, closing its folder search.
void zorbel_close_listing();

#endif
