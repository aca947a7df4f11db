#ifndef VEMO_CTEXT_H
#define VEMO_CTEXT_H

#include <cstdint>

#include "vemo_stream.h"
#include "vemo_undo.h"

struct vemo_pod;
struct vemo_gui_element;

#define VEMO_CTEXT_SEARCH_SIZE 256
// Cursor, selection start and end, scroll x and y, preferred column.
#define VEMO_CTEXT_SNAPSHOT_WORDS 6
#define VEMO_CTEXT_SNAPSHOT_TAIL  (VEMO_CTEXT_SNAPSHOT_WORDS * 4)
#define VEMO_CTEXT_SNAPSHOT_SIZE  2048
#define VEMO_CTEXT_MIN_METRIC     4

// An editable NUL-terminated text with its cursor, selection, view and
// undo history.
struct vemo_ctext {
    char *text;
    // Owner of the text, or null when the text is the caller's.
    vemo_stream *buffer;
    // Most characters the text may hold, not counting the NUL.
    int32_t capacity;
    char search_string[VEMO_CTEXT_SEARCH_SIZE];
    int32_t search_flags;
    int32_t search_position;
    vemo_gui_element *element;
    // A font pod; null draws with the second built-in font.
    vemo_pod *font;
    int32_t glyph_width;
    int32_t line_height;
    int32_t tab_width;
    int32_t scroll_x;
    int32_t scroll_y;
    int32_t cursor_colour;
    int32_t lower_case_paste;
    int32_t cursor;
    int32_t selection_start;
    int32_t selection_end;
    int32_t preferred_column;
    int32_t snapshot_line_count;
    vemo_undo_stack *undo_stack;
};

// Over the caller's text when one is given (it must hold capacity + 1
// bytes), else over an owned, empty buffer of capacity + 1 bytes. The first
// snapshot is taken at once.
vemo_ctext *vemo_create_ctext(char *text, int capacity);
void vemo_destroy_ctext(vemo_ctext *ct);

// Snapshots for the undo history. The plain form ignores a snapshot whose
// text is unchanged; the view form ignores only an identical one; the
// newline form pushes only when the number of lines above the cursor changed.
void vemo_backup_ctext(vemo_ctext *ct);
void vemo_backup_ctext_allow_view(vemo_ctext *ct);
void vemo_backup_ctext_if_editing_newline(vemo_ctext *ct);

// The editor's undo and redo: the text as it is is kept first (unless
// unchanged), then the previous or next snapshot is restored. 1 when a
// snapshot was restored, 0 when there was none.
int ctext_undo(vemo_ctext *ct);
int ctext_redo(vemo_ctext *ct);

// Line (0-based) of the character at offset, counted as the line feeds
// before it.
int ctext_get_line_number_for_pos(const char *text, int offset);
// Offset where the 0-based line starts; the text's length past its last line.
int ctext_get_pos_for_line_number(const char *text, int line);

// Pixel position of the character at offset, from the text's top left:
// glyph codes from 128 on are two glyphs wide and tabs go to the next stop.
void ctext_pixel_position(const vemo_ctext *ct, int offset, int *x, int *y);
// How far a character drawn at pixel x moves the next one along.
int ctext_advance(const vemo_ctext *ct, uint8_t c, int x);
int ctext_line_height(const vemo_ctext *ct);

// Scrolls the view so the cursor shows; with lead, puts the cursor lead
// pixels below the top. Nothing without an element.
void ctext_bound_scrolling_to_cursor(vemo_ctext *ct, int lead);

#endif
