/*
 * Steps a folder listing as a small state machine kept in zorbel_ls. The first step prints the
 * heading and opens a search for folders. Each later step prints the entry found ahead of time,
 * then searches on to the next entry that prints, moving to a file search when the folders run
 * out. Every printed line lowers lines_left, and the listing ends once no entry is left.
 */
#include "zorbel_listing.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "zb_sys_api.h"
#include "zorbel_console.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

zorbel_listing zorbel_ls;

static void print_line(const char *text, int colour)
{
    zorbel_print_col(text, colour);
    zorbel_ls.lines_left--;
}

static int is_dot_entry(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// The colour the current entry prints in; 0 for an entry the listing skips.
static int entry_colour()
{
    const char *name = zorbel_ls.find.name;
    if (zorbel_ls.stage == ZORBEL_LISTING_FOLDERS)
        return is_dot_entry(name) ? 0 : ZORBEL_PRINT_FOLDER;
    // Any name holding ".zb" anywhere is listed as a cart, e.g. "game.zb" or "old.zb.bak"; other
    // files print only when the pattern begins with '*'.
    if (strstr(name, ".zb"))
        return ZORBEL_PRINT_TEXT;
    return zorbel_ls.pattern[0] == '*' ? ZORBEL_PRINT_OTHER : 0;
}

static int start_search(const char *pattern, int mask)
{
    char folder[VEMO_PATH_SIZE];
    // A root path that cannot be built counts as a failed search (nonzero), so next_entry treats
    // it like a stage with no entries.
    if (zorbel_root_file_path("", folder, sizeof folder))
        return 1;
    return vemo_find_first(folder, pattern, &zorbel_ls.find, mask);
}

// From the search's result (0: an entry was found) on to the next entry
// that prints: the folders first, then the files. When none is left the
// search is closed and has_entry stays clear.
static void next_entry(int found)
{
    zorbel_ls.has_entry = 0;
    for (;;) {
        // found is 0 while the search still yields an entry; any other result ends the current
        // stage.
        for (; found == 0; found = vemo_find_next(&zorbel_ls.find))
            if (entry_colour()) {
                zorbel_ls.has_entry = 1;
                return;
            }
        vemo_find_close(&zorbel_ls.find);
        if (zorbel_ls.stage != ZORBEL_LISTING_FOLDERS)
            return;
        zorbel_ls.stage = ZORBEL_LISTING_FILES;
        found = start_search(zorbel_ls.pattern, S_IFREG);
    }
}

void zorbel_list_files()
{
    if (zorbel_ls.stage == ZORBEL_LISTING_NONE || zorbel_ls.lines_left <= 0)
        return;
    if (zorbel_ls.stage == ZORBEL_LISTING_START) {
        char line[VEMO_PATH_SIZE + 16];
        snprintf(line, sizeof line, "directory: /%s", pstate->working_folder);
        print_line(line, ZORBEL_PRINT_INFO);
        zorbel_ls.stage = ZORBEL_LISTING_FOLDERS;
        next_entry(start_search("*", S_IFDIR));
    } else {
        // This is the entry the previous step's next_entry stopped on, so its colour is never 0.
        print_line(zorbel_ls.find.name, entry_colour());
        next_entry(vemo_find_next(&zorbel_ls.find));
    }
    // "--more--" goes straight to the console rather than through print_line, so it does not use
    // up a line. The stage is kept, and the held entry prints on the first step after lines_left
    // is raised again.
    if (!zorbel_ls.has_entry)
        zorbel_ls.stage = ZORBEL_LISTING_NONE;
    else if (zorbel_ls.lines_left == 0)
        zorbel_print_col("--more--", ZORBEL_PRINT_INFO);
}

void zorbel_close_listing()
{
    vemo_find_close(&zorbel_ls.find);
    zorbel_ls.stage = ZORBEL_LISTING_NONE;
    zorbel_ls.has_entry = 0;
}
