#ifndef VEMO_CTEXTFIELD_H
#define VEMO_CTEXTFIELD_H

// The editing side of a vemo_ctext: a GUI element (type 4) whose handler
// types, deletes, moves the cursor, uses the clipboard, searches and undoes
// on the record kept in the element's first data word.

struct vemo_bitmap;
struct vemo_ctext;
struct vemo_gui_element;

// Search flags of a vemo_ctext.
#define VEMO_CTEXT_SEARCH_OPEN 1 // typed keys go into the search string
#define VEMO_CTEXT_SEARCH_LINE 2 // the search string is a line number

// Character classes for moving and selecting by words.
enum {
    VEMO_CTEXT_CLASS_OTHER = 0,
    VEMO_CTEXT_CLASS_WORD = 1,
    VEMO_CTEXT_CLASS_PUNCTUATION = 2,
    VEMO_CTEXT_CLASS_GLYPH = 3,
};

// Adds a field over the record on the surface and links the two; the
// record's metrics get defaults for the second built-in font where they are
// 0. The element's slot, -1 when the GUI has no room. Deleting the element
// is the caller's, who then clears the record's element too.
int vemo_add_ctextfield(vemo_bitmap *surface, vemo_ctext *ct, int x, int y, int w, int h);
int vhand_ctextfield(vemo_gui_element *e, int x, int y, int buttons, int message);
// The text on its background, clipped to the element, with the cursor shown
// while bit 0x100 of the millisecond clock is set.
void vemo_draw_ctextfield(vemo_gui_element *e);

// Editing. Each edit replaces the selection and leaves the cursor after
// what it put in, with nothing selected; the snapshot for undo is the
// caller's. 1 when done, 0 when refused (over the capacity, nothing to do).
int ctext_replace(vemo_ctext *ct, int start, int end, const char *s, int n);
int ctext_insert(vemo_ctext *ct, const char *s, int n);
int ctext_delete_selection(vemo_ctext *ct);
// The clipboard holds the selection as UTF-8, capitals as the italic small
// letters; a paste is cut at the capacity.
int ctext_copy(vemo_ctext *ct);
int ctext_cut(vemo_ctext *ct);
int ctext_paste(vemo_ctext *ct);
// The cursor's line swapped with the one above (dir < 0) or below.
int ctext_move_line(vemo_ctext *ct, int dir);
int ctext_duplicate_line(vemo_ctext *ct);
// Wraps the selection (or the cursor's line) in --[[ ]], or unwraps it.
int ctext_toggle_block_comment(vemo_ctext *ct);

int ctext_char_class(int c);
// Where ctrl+left and ctrl+right take the cursor from pos.
int ctext_word_left(const char *text, int pos);
int ctext_word_right(const char *text, int pos);
// Selects the run of one class around pos, or just places the cursor there
// when the character is of no class.
void ctext_select_word(vemo_ctext *ct, int pos);

// Offset nearest to the pixel (x, y) counted from the text's top left.
int ctext_pos_at_pixel(const vemo_ctext *ct, int x, int y);

// Selects the next match of the search string at or after from, wrapping to
// the start; 0 when there is none.
int ctext_search(vemo_ctext *ct, int from);
// Moves the cursor to the next (dir > 0) or previous "function " or
// "function\t"; 0 when there is none that way.
int ctext_find_bookmark(vemo_ctext *ct, int dir);
// Moves the cursor to the start of a line numbered from 1.
void ctext_goto_line(vemo_ctext *ct, int line);

#endif
