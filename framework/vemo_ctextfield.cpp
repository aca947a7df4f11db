/*
 * Provides the editing operations on a vemo_ctext, plus the GUI element that draws it and turns
 * presses, double clicks and key messages into those operations. Every change to the text goes
 * through ctext_replace, which enforces the capacity and leaves the cursor after the new bytes;
 * entry points call usable first to bring cursor and selection into range. A key message goes to
 * the ctrl table first, then, for code -1, to the arrows and Delete, then to the open search entry
 * or else to typing. Edits push an undo snapshot before changing the text.
 */
#include "vemo_ctextfield.h"

#include <cstdlib>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_ctext.h"
#include "vemo_glyphs.h"
#include "vemo_gui.h"
#include "vemo_input.h"
#include "vemo_memory.h"
#include "vemo_text.h"

#define FIELD_BACKGROUND 0x404040
// The cursor is drawn while this bit of vemo_get_time() is set, so it shows for one span of 0x100
// time units and hides for the next.
#define CURSOR_BLINK_BIT 0x100
// Lua block comment markers, put around a region or taken off it by ctrl+b.
#define COMMENT_OPEN     "--[["
#define COMMENT_CLOSE    "]]"

static int text_length(const vemo_ctext *ct)
{
    return (int)strlen(ct->text);
}

static int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Offset just after the previous line feed, or 0 on the first line.
static int line_start(const char *t, int pos)
{
    while (pos > 0 && t[pos - 1] != '\n')
        pos--;
    return pos;
}

// Offset of the line feed or NUL that ends the line holding pos.
static int line_end(const char *t, int pos)
{
    while (t[pos] && t[pos] != '\n')
        pos++;
    return pos;
}

// The cursor and selection as the editing code needs them: inside the text,
// the selection in order. Others set the cursor too (the error reporter
// puts it on a line), so every entry point checks.
static bool usable(vemo_ctext *ct)
{
    if (!ct || !ct->text)
        return false;
    int len = text_length(ct);
    ct->cursor = clamp(ct->cursor, 0, len);
    int a = clamp(ct->selection_start, 0, len), b = clamp(ct->selection_end, 0, len);
    // Stored in order afterwards, so later code can take start as the lower end.
    ct->selection_start = a < b ? a : b;
    ct->selection_end = a < b ? b : a;
    return true;
}

static bool has_selection(const vemo_ctext *ct)
{
    return ct->selection_start != ct->selection_end;
}

// The cursor moves; the end of the selection away from it stays put when
// extending, and the selection goes when not.
static void move_cursor(vemo_ctext *ct, int pos, bool extend)
{
    pos = clamp(pos, 0, text_length(ct));
    if (extend) {
        // If the cursor sits on neither end, selection_start is taken as the anchor. With 3..8
        // selected and the cursor at 8, extending to 2 keeps 3 and gives 2..3.
        int anchor = ct->cursor == ct->selection_start ? ct->selection_end : ct->selection_start;
        ct->selection_start = anchor < pos ? anchor : pos;
        ct->selection_end = anchor < pos ? pos : anchor;
    } else {
        ct->selection_start = ct->selection_end = pos;
    }
    ct->cursor = pos;
}

static void remember_column(vemo_ctext *ct)
{
    int y = 0;
    // Only x is kept; the column is a pixel offset, not a character count.
    ctext_pixel_position(ct, ct->cursor, &ct->preferred_column, &y);
}

// Replaces bytes [start, end) with n bytes of s and leaves the cursor after them with no
// selection. No snapshot is taken here, so callers take one. Returns 0 when the text cannot be
// used, n is negative, growth would pass the capacity, or the copy cannot be allocated.
int ctext_replace(vemo_ctext *ct, int start, int end, const char *s, int n)
{
    if (!usable(ct) || n < 0)
        return 0;
    // Example of the capacity rule: with length 10 and capacity 12, replacing 2 bytes with 5 gives
    // 13 and is refused; replacing 5 bytes with 2 always passes.
    int len = text_length(ct);
    start = clamp(start, 0, len);
    end = clamp(end, 0, len);
    if (end < start) {
        int t = start;
        start = end;
        end = t;
    }
    // Only growth is refused: a text loaded past the capacity can still be
    // cut down.
    if (n > end - start && (int64_t)len - (end - start) + n > ct->capacity)
        return 0;
    // The new bytes may come from the text itself.
    char *copy = (char *)vemo_malloc((size_t)n + 1);
    if (!copy)
        return 0;
    if (n)
        memcpy(copy, s, (size_t)n);
    // Moves the tail, with its NUL, to its new place; the copy is written only after this, since s
    // may have pointed into that tail.
    memmove(ct->text + start + n, ct->text + end, (size_t)(len - end + 1));
    memcpy(ct->text + start, copy, (size_t)n);
    vemo_free(copy);
    move_cursor(ct, start + n, false);
    return 1;
}

int ctext_insert(vemo_ctext *ct, const char *s, int n)
{
    // With nothing selected, start equals end at the cursor, as move_cursor leaves them, so this
    // inserts at the cursor.
    return usable(ct) ? ctext_replace(ct, ct->selection_start, ct->selection_end, s, n) : 0;
}

int ctext_delete_selection(vemo_ctext *ct)
{
    // Returns 0 when nothing is selected; backspace in type_key uses this to fall back to deleting
    // one byte.
    return usable(ct) && has_selection(ct) ? ctext_insert(ct, "", 0) : 0;
}

int ctext_copy(vemo_ctext *ct)
{
    if (!usable(ct) || !has_selection(ct))
        return 0;
    int n = ct->selection_end - ct->selection_start;
    char *plain = (char *)vemo_malloc((size_t)n + 1);
    if (!plain)
        return 0;
    memcpy(plain, ct->text + ct->selection_start, (size_t)n);
    plain[n] = 0;
    // The clipboard gets the escaped form of the glyph bytes; paste converts it back.
    char *escaped = convert_glyphs_to_escaped_ex(plain, nullptr, 1);
    vemo_free(plain);
    if (!escaped)
        return 0;
    vemo_set_clipboard_text(escaped);
    vemo_free(escaped);
    return 1;
}

int ctext_cut(vemo_ctext *ct)
{
    // The selection is deleted only when the copy succeeded, so a failed copy loses nothing.
    return ctext_copy(ct) && ctext_delete_selection(ct);
}

int ctext_paste(vemo_ctext *ct)
{
    if (!usable(ct))
        return 0;
    char *clip = vemo_get_clipboard_text();
    if (!clip)
        return 0;
    // Folds only A to Z, and does so before the escaped text is converted.
    if (ct->lower_case_paste)
        for (char *c = clip; *c; c++)
            if (*c >= 'A' && *c <= 'Z')
                *c = (char)(*c - 'A' + 'a');
    // Glyph text is never longer than its UTF-8 form: convert in place.
    convert_escaped_to_glyphs(clip, clip);
    int n = (int)strlen(clip);
    // room is what the capacity leaves once the selection is gone: capacity 100, length 90 and 5
    // bytes selected give 15. A longer clipboard is cut to fit rather than refused.
    int room = ct->capacity - (text_length(ct) - (ct->selection_end - ct->selection_start));
    if (n > room)
        n = room < 0 ? 0 : room;
    int done = n > 0 && ctext_insert(ct, clip, n);
    // The clipboard text is freed on every path once it has been obtained.
    vemo_free(clip);
    return done;
}

// Swaps the cursor's line with the one above (dir < 0) or below, keeping the cursor at the same
// column on the moved line. Returns 0 on the first line going up or the last line going down.
int ctext_move_line(vemo_ctext *ct, int dir)
{
    if (!usable(ct))
        return 0;
    const char *t = ct->text;
    int a = line_start(t, ct->cursor), b = line_end(t, ct->cursor);
    int column = ct->cursor - a;
    // The two lines [first, mid) and [mid + 1, last) trade places.
    int first, mid, last;
    if (dir < 0) {
        if (a == 0)
            return 0;
        first = line_start(t, a - 1);
        mid = a - 1;
        last = b;
    } else {
        if (!t[b])
            return 0;
        first = a;
        mid = b;
        last = line_end(t, b + 1);
    }
    int n = last - first;
    char *swapped = (char *)vemo_malloc((size_t)n);
    if (!swapped)
        return 0;
    // Example: for "ab\ncd" with the cursor at 4 moving up, first is 0, mid 2, last 5 and lower 2,
    // so swapped is "cd\nab" and the cursor lands at 1.
    int lower = last - mid - 1;
    memcpy(swapped, t + mid + 1, (size_t)lower);
    swapped[lower] = '\n';
    memcpy(swapped + lower + 1, t + first, (size_t)(mid - first));
    // The length does not change, so the capacity never refuses this.
    int done = ctext_replace(ct, first, last, swapped, n);
    vemo_free(swapped);
    if (!done)
        return 0;
    // ctext_replace left the cursor after the block; this puts it back on the moved line.
    move_cursor(ct, (dir < 0 ? first : first + lower + 1) + column, false);
    return 1;
}

// Inserts a line feed and a copy of the cursor's line after that line. For "ab" with the cursor at
// 1, the text becomes "ab\nab" and the cursor moves to 4. This can fail on the capacity.
int ctext_duplicate_line(vemo_ctext *ct)
{
    if (!usable(ct))
        return 0;
    const char *t = ct->text;
    int a = line_start(t, ct->cursor), b = line_end(t, ct->cursor);
    int column = ct->cursor - a;
    char *copy = (char *)vemo_malloc((size_t)(b - a) + 1);
    if (!copy)
        return 0;
    copy[0] = '\n';
    memcpy(copy + 1, t + a, (size_t)(b - a));
    int done = ctext_replace(ct, b, b, copy, b - a + 1);
    vemo_free(copy);
    if (done)
        move_cursor(ct, b + 1 + column, false);
    return done;
}

int ctext_toggle_block_comment(vemo_ctext *ct)
{
    if (!usable(ct))
        return 0;
    bool selected = has_selection(ct);
    // Without a selection, the region is the cursor's whole line, line feed excluded.
    int start = selected ? ct->selection_start : line_start(ct->text, ct->cursor);
    int end = selected ? ct->selection_end : line_end(ct->text, ct->cursor);
    const int no = (int)strlen(COMMENT_OPEN), nc = (int)strlen(COMMENT_CLOSE);
    const char *r = ct->text + start;
    int n = end - start;
    // The region needs room for both markers, so "--[[]]" (6 bytes) is the shortest region taken
    // as wrapped.
    bool wrapped = n >= no + nc && !memcmp(r, COMMENT_OPEN, (size_t)no) &&
                   !memcmp(r + n - nc, COMMENT_CLOSE, (size_t)nc);
    int m = wrapped ? n - no - nc : n + no + nc;
    char *out = (char *)vemo_malloc((size_t)m + 1);
    if (!out)
        return 0;
    if (wrapped) {
        memcpy(out, r + no, (size_t)m);
    } else {
        memcpy(out, COMMENT_OPEN, (size_t)no);
        memcpy(out + no, r, (size_t)n);
        memcpy(out + no + n, COMMENT_CLOSE, (size_t)nc);
    }
    // Saved because ctext_replace moves the cursor to the end of the region.
    int cursor = ct->cursor;
    int done = ctext_replace(ct, start, end, out, m);
    vemo_free(out);
    if (!done)
        return 0;
    // A selection is kept over the whole result, markers included when wrapping.
    if (selected) {
        ct->selection_start = start;
        ct->selection_end = ct->cursor = start + m;
    } else {
        // The cursor keeps its place in the line's own text.
        int shifted = wrapped ? cursor - no : cursor + no;
        // Clamping keeps on the line a cursor that was inside a removed marker: unwrapping with
        // the cursor at start + 2 puts it at start.
        move_cursor(ct, clamp(shifted, start, start + m), false);
    }
    return 1;
}

int ctext_char_class(int c)
{
    // Only the low byte counts, so a negative value from a signed char is classed as its byte.
    c &= 0xff;
    if (c >= 128)
        return VEMO_CTEXT_CLASS_GLYPH;
    // The c check keeps NUL out, since strchr also finds the terminator. Upper-case letters are in
    // neither list and class as other.
    if (c && strchr("abcdefghijklmnopqrstuvwxyz0123456789_", c))
        return VEMO_CTEXT_CLASS_WORD;
    if (c && strchr("!@#$%^&*(){}[]<>:;.,~=+-/\\`'\"", c))
        return VEMO_CTEXT_CLASS_PUNCTUATION;
    return VEMO_CTEXT_CLASS_OTHER;
}

static int class_at(const char *text, int pos)
{
    return ctext_char_class((uint8_t)text[pos]);
}

// Over the run of one class, then over what separates it from the next.
int ctext_word_right(const char *text, int pos)
{
    if (!text[pos])
        return pos;
    int c = class_at(text, pos);
    if (c != VEMO_CTEXT_CLASS_OTHER)
        while (text[pos] && class_at(text, pos) == c)
            pos++;
    // For "foo  bar" from 0, this goes past "foo" to 3 and then over the spaces to 5.
    while (text[pos] && class_at(text, pos) == VEMO_CTEXT_CLASS_OTHER)
        pos++;
    return pos;
}

int ctext_word_left(const char *text, int pos)
{
    // Skips other characters backwards first, then the run before them: "foo  bar" from 5 goes to
    // 3, then to 0.
    while (pos > 0 && class_at(text, pos - 1) == VEMO_CTEXT_CLASS_OTHER)
        pos--;
    if (pos == 0)
        return 0;
    int c = class_at(text, pos - 1);
    while (pos > 0 && class_at(text, pos - 1) == c)
        pos--;
    return pos;
}

void ctext_select_word(vemo_ctext *ct, int pos)
{
    if (!ct)
        return;
    pos = clamp(pos, 0, text_length(ct));
    int c = class_at(ct->text, pos);
    // At the end of the text or on an other character, nothing is selected and the cursor just
    // goes there.
    if (!ct->text[pos] || c == VEMO_CTEXT_CLASS_OTHER) {
        move_cursor(ct, pos, false);
        return;
    }
    int a = pos, b = pos;
    while (a > 0 && class_at(ct->text, a - 1) == c)
        a--;
    while (ct->text[b] && class_at(ct->text, b) == c)
        b++;
    move_cursor(ct, a, false);
    // The cursor ends at the word's end.
    move_cursor(ct, b, true);
}

int ctext_pos_at_pixel(const vemo_ctext *ct, int x, int y)
{
    int line = y < 0 ? 0 : y / ctext_line_height(ct);
    int lines = ctext_get_line_number_for_pos(ct->text, text_length(ct));
    if (line > lines)
        return text_length(ct);
    int i = ctext_get_pos_for_line_number(ct->text, line);
    const uint8_t *t = (const uint8_t *)ct->text;
    // A click lands before the character whose left half it hits.
    for (int px = 0; t[i] && t[i] != '\n'; i++) {
        int a = ctext_advance(ct, t[i], px);
        // Uses half the advance, rounded down: with glyph width 7, x 2 lands before the first
        // character and x 3 after it.
        if (x < px + a / 2)
            break;
        px += a;
    }
    // A click past the line's end lands on its line feed or the NUL.
    return i;
}

int ctext_search(vemo_ctext *ct, int from)
{
    if (!ct || !ct->search_string[0])
        return 0;
    from = clamp(from, 0, text_length(ct));
    // The match is case-sensitive; with no match from from onward, the search wraps to the start.
    const char *hit = strstr(ct->text + from, ct->search_string);
    if (!hit)
        hit = strstr(ct->text, ct->search_string);
    if (!hit)
        return 0;
    int at = (int)(hit - ct->text);
    move_cursor(ct, at, false);
    // The match is selected with the cursor at its end.
    move_cursor(ct, at + (int)strlen(ct->search_string), true);
    ctext_bound_scrolling_to_cursor(ct, 0);
    return 1;
}

static bool bookmark_at(const char *t)
{
    // Matches anywhere, not just at line starts.
    return !strncmp(t, "function ", 9) || !strncmp(t, "function\t", 9);
}

int ctext_find_bookmark(vemo_ctext *ct, int dir)
{
    if (!usable(ct))
        return 0;
    int len = text_length(ct), step = dir > 0 ? 1 : -1;
    // Starts one past the cursor so repeated presses move on; the search does not wrap.
    for (int i = ct->cursor + step; i >= 0 && i < len; i += step) {
        if (bookmark_at(ct->text + i)) {
            move_cursor(ct, i, false);
            ctext_bound_scrolling_to_cursor(ct, 0);
            return 1;
        }
    }
    return 0;
}

void ctext_goto_line(vemo_ctext *ct, int line)
{
    if (!ct)
        return;
    // line counts from 1; 0 or below goes to the start, and past the last line goes to the end.
    move_cursor(ct, ctext_get_pos_for_line_number(ct->text, line - 1), false);
    ctext_bound_scrolling_to_cursor(ct, 0);
}

// Keys.

static void after_move(vemo_ctext *ct)
{
    // Every move resets the preferred column, so only move_vertically keeps an earlier one.
    remember_column(ct);
    ctext_bound_scrolling_to_cursor(ct, 0);
}

// Up and down keep to the preferred column, which they leave as it is.
static void move_vertically(vemo_ctext *ct, int lines)
{
    int x = 0, y = 0;
    ctext_pixel_position(ct, ct->cursor, &x, &y);
    int lh = ctext_line_height(ct);
    // Example: a preferred column of 35 taken on a long line lands at the end of a two-character
    // line in passing and returns to 35 on the next long one.
    int line = y / lh + lines;
    int last = ctext_get_line_number_for_pos(ct->text, text_length(ct));
    // Moving above the first line goes to the start, below the last to the end.
    int pos = line < 0      ? 0
              : line > last ? text_length(ct)
                            : ctext_pos_at_pixel(ct, ct->preferred_column, line * lh);
    move_cursor(ct, pos, false);
    ctext_bound_scrolling_to_cursor(ct, 0);
}

static void search_string_changed(vemo_ctext *ct)
{
    if (ct->search_flags & VEMO_CTEXT_SEARCH_LINE) {
        // atoi reads the digits typed; 0 or an empty string moves nothing.
        int line = atoi(ct->search_string);
        if (line > 0)
            ctext_goto_line(ct, line);
    } else {
        // Each change searches from the same place, the selection start when the entry opened, so
        // the match narrows as the string grows.
        ctext_search(ct, ct->search_position);
    }
}

static void toggle_search(vemo_ctext *ct, int flags)
{
    // A second press closes the entry whatever mode it was opened in; opening starts with an empty
    // string.
    if (ct->search_flags & VEMO_CTEXT_SEARCH_OPEN) {
        ct->search_flags = 0;
        return;
    }
    ct->search_flags = flags;
    ct->search_string[0] = 0;
    ct->search_position = ct->selection_start;
}

// A key while the search entry is open; the typed characters make the
// search string. The entry stays open until the key that opened it closes
// it, so other keys (Return, Escape) change nothing.
static void search_key(vemo_ctext *ct, int code)
{
    int n = (int)strlen(ct->search_string);
    // 8 is backspace; on an empty string it is ignored and no search runs.
    if (code == 8) {
        if (n == 0)
            return;
        ct->search_string[n - 1] = 0;
    } else if (code >= 32 && code < 256 && n < VEMO_CTEXT_SEARCH_SIZE - 1) {
        if ((ct->search_flags & VEMO_CTEXT_SEARCH_LINE) && (code < '0' || code > '9'))
            return;
        ct->search_string[n] = (char)code;
        ct->search_string[n + 1] = 0;
    } else {
        return;
    }
    search_string_changed(ct);
}

static void full_snapshot(vemo_ctext *ct)
{
    vemo_backup_ctext(ct);
}

static void select_all(vemo_ctext *ct)
{
    move_cursor(ct, 0, false);
    move_cursor(ct, text_length(ct), true);
}

// What a letter or digit does with ctrl (or a command key) held. Edits take
// a full snapshot first.
typedef void (*ctrl_command)(vemo_ctext *ct, bool shift);
// The first entry with a matching key runs. Undo and redo are not marked as edits because they
// back up the text themselves; f and i both open the text search, and l opens it in line mode.
static const struct {
    char key;
    bool edits;
    ctrl_command run;
} ctrl_keys[] = {
    {'1', true, [](vemo_ctext *ct, bool) { ctext_move_line(ct, -1); }},
    {'2', true, [](vemo_ctext *ct, bool) { ctext_move_line(ct, 1); }},
    {'a', false, [](vemo_ctext *ct, bool) { select_all(ct); }},
    {'d', true, [](vemo_ctext *ct, bool) { ctext_duplicate_line(ct); }},
    {'x', true, [](vemo_ctext *ct, bool) { ctext_cut(ct); }},
    {'c', false, [](vemo_ctext *ct, bool) { ctext_copy(ct); }},
    {'v', true, [](vemo_ctext *ct, bool) { ctext_paste(ct); }},
    {'z', false, [](vemo_ctext *ct, bool shift) { shift ? ctext_redo(ct) : ctext_undo(ct); }},
    {'y', false, [](vemo_ctext *ct, bool) { ctext_redo(ct); }},
    {'b', true, [](vemo_ctext *ct, bool) { ctext_toggle_block_comment(ct); }},
    {'w', false,
     [](vemo_ctext *ct, bool) { move_cursor(ct, line_start(ct->text, ct->cursor), false); }},
    {'e', false,
     [](vemo_ctext *ct, bool) { move_cursor(ct, line_end(ct->text, ct->cursor), false); }},
    {'f', false, [](vemo_ctext *ct, bool) { toggle_search(ct, VEMO_CTEXT_SEARCH_OPEN); }},
    {'i', false, [](vemo_ctext *ct, bool) { toggle_search(ct, VEMO_CTEXT_SEARCH_OPEN); }},
    {'l', false,
     [](vemo_ctext *ct, bool) {
         toggle_search(ct, VEMO_CTEXT_SEARCH_OPEN | VEMO_CTEXT_SEARCH_LINE);
     }},
    {'g', false, [](vemo_ctext *ct, bool) { ctext_search(ct, ct->cursor); }},
};

static bool fresh(int scancode)
{
    return vemo_get_key_state(scancode) == 3;
}

// The letter or digit of a ctrl combination: typed, or (for -1, when shift
// kept the pump from typing it) the one whose key has just gone down.
static int ctrl_letter(int code)
{
    // Shifted letters fold to lower case, so ctrl+shift+z matches 'z'.
    if (code >= 'A' && code <= 'Z')
        return code - 'A' + 'a';
    if ((code >= 'a' && code <= 'z') || (code >= '0' && code <= '9'))
        return code;
    if (code != -1)
        return 0;
    for (int k = 0; k < 26; k++)
        if (fresh(VEMO_SCANCODE_A + k))
            return 'a' + k;
    // The digit keys run 1 to 9 and then 0, so the tenth gives '0'.
    for (int k = 0; k < 10; k++)
        if (fresh(VEMO_SCANCODE_1 + k))
            return k == 9 ? '0' : '1' + k;
    return 0;
}

static bool ctrl_key(vemo_ctext *ct, int code, bool shift)
{
    int letter = ctrl_letter(code);
    for (const auto &k : ctrl_keys) {
        if (k.key == letter) {
            if (k.edits)
                full_snapshot(ct);
            k.run(ct, shift);
            // after_move runs for every command, copy included, so the view follows the cursor and
            // the preferred column is reset.
            after_move(ct);
            return true;
        }
    }
    // An unmatched letter returns to key_message, which handles the key in the other ways.
    return false;
}

// Keys that type nothing: the pump queues -1 for them and the handler looks
// at which went down.
static void navigation_keys(vemo_ctext *ct, bool ctrl, bool shift, bool alt)
{
    // Up is taken over Down, and Left over Right, when both went down together.
    int vertical = fresh(VEMO_SCANCODE_UP) ? -1 : fresh(VEMO_SCANCODE_DOWN) ? 1 : 0;
    int horizontal = fresh(VEMO_SCANCODE_LEFT) ? -1 : fresh(VEMO_SCANCODE_RIGHT) ? 1 : 0;
    if (vertical && alt) {
        // With alt, up and down jump to the previous or next "function" bookmark.
        ctext_find_bookmark(ct, vertical);
        return;
    }
    if (vertical || horizontal) {
        // Shift does not extend the selection here; taking the arrow as a
        // plain move would drop the selection the user meant to grow.
        if (shift)
            return;
        if (vertical) {
            move_vertically(ct, vertical);
            return;
        }
        int pos;
        // Ctrl moves by word, otherwise by one byte; move_cursor clamps the ends.
        if (horizontal < 0)
            pos = ctrl ? ctext_word_left(ct->text, ct->cursor) : ct->cursor - 1;
        else
            pos = ctrl ? ctext_word_right(ct->text, ct->cursor) : ct->cursor + 1;
        move_cursor(ct, pos, false);
        after_move(ct);
        return;
    }
    // Delete acts only on a selection; with none it does nothing.
    if (fresh(VEMO_SCANCODE_DELETE) && has_selection(ct)) {
        full_snapshot(ct);
        ctext_delete_selection(ct);
        after_move(ct);
    }
}

static void type_key(vemo_ctext *ct, int code)
{
    char c;
    // Return types a line feed; tab, backspace and codes 32 to 255 pass as they are.
    if (code == 13)
        c = '\n';
    else if (code == 9 || code == 8 || (code >= 32 && code < 256))
        c = (char)code;
    else
        return;
    // A character above space, typed after the start, backs up only when the cursor's line count
    // changed, so a run typed on one line is one undo step. Space, tab, Return, backspace and
    // typing at offset 0 take a full snapshot, which is not added when the text is unchanged.
    if (code > 32 && ct->cursor > 0)
        vemo_backup_ctext_if_editing_newline(ct);
    else
        full_snapshot(ct);
    if (c == 8) {
        // Backspace deletes the selection, or else the byte before the cursor.
        if (!ctext_delete_selection(ct) && ct->cursor > 0)
            ctext_replace(ct, ct->cursor - 1, ct->cursor, "", 0);
    } else {
        // At the capacity the insert is refused and nothing is typed.
        ctext_insert(ct, &c, 1);
    }
    after_move(ct);
}

static void key_message(vemo_ctext *ct, int code)
{
    bool ctrl = vemo_get_key_state(VEMO_KEY_CTRL) != 0;
    bool shift = vemo_get_key_state(VEMO_KEY_SHIFT) != 0;
    bool alt = vemo_get_key_state(VEMO_KEY_ALT) != 0;
    // Ctrl combinations come first; an unmatched one with code -1 still reaches the arrows, so
    // ctrl+left and ctrl+right move by word.
    if (ctrl && ctrl_key(ct, code, shift))
        return;
    // While the search entry is open, typed characters edit the search string, not the text; a
    // ctrl character with no command types nothing.
    if (code == -1)
        navigation_keys(ct, ctrl, shift, alt);
    else if (ct->search_flags & VEMO_CTEXT_SEARCH_OPEN)
        search_key(ct, code);
    else if (!ctrl)
        type_key(ct, code);
}

static int field_pos(const vemo_gui_element *e, const vemo_ctext *ct, int x, int y)
{
    // Turns element coordinates into text pixels by removing the element's origin and adding the
    // scroll.
    return ctext_pos_at_pixel(ct, x - e->x + ct->scroll_x, y - e->y + ct->scroll_y);
}

int vhand_ctextfield(vemo_gui_element *e, int x, int y, int, int message)
{
    // data[0] holds the text set by vemo_add_ctextfield; the handler returns 0 for every message.
    vemo_ctext *ct = e ? (vemo_ctext *)e->data[0] : nullptr;
    if (!usable(ct))
        return 0;
    switch (message) {
    case VEMO_GUI_PRESS:
        // A press takes keyboard focus so that key messages come here.
        vemo_gui_set_keyboard_focus(e);
        move_cursor(ct, field_pos(e, ct, x, y), false);
        after_move(ct);
        break;
    case VEMO_GUI_DOUBLE_CLICK:
        ctext_select_word(ct, field_pos(e, ct, x, y));
        after_move(ct);
        break;
    case VEMO_GUI_KEY:
        // The key code arrives in x.
        key_message(ct, x);
        break;
    default:
        break;
    }
    return 0;
}

int vemo_add_ctextfield(vemo_bitmap *surface, vemo_ctext *ct, int x, int y, int w, int h)
{
    if (!ct)
        return -1;
    int slot = vemo_add_guie(surface, x, y, w, h, VEMO_GUI_TYPE_CTEXT, vhand_ctextfield);
    if (slot < 0)
        return -1;
    vemo_gui_element *e = vemo_get_gui_element(slot);
    e->data[0] = ct;
    // The text points back at its element so scrolling knows the view's size.
    ct->element = e;
    // The second built-in font: 6 x 5 glyphs one pixel apart.
    if (!ct->glyph_width)
        ct->glyph_width = 7;
    if (!ct->line_height)
        ct->line_height = 6;
    // An unset tab width becomes four glyphs, 28 pixels with the defaults.
    if (!ct->tab_width)
        ct->tab_width = 4 * ct->glyph_width;
    return slot;
}

static void draw_glyph(vemo_bitmap *b, vemo_pod *font, uint8_t c, int x, int y)
{
    // vemo_draw_text takes a string, so each glyph is drawn as a string of length 1.
    const char one[2] = {(char)c, 0};
    vemo_draw_text(b, one, font, x, y);
}

void vemo_draw_ctextfield(vemo_gui_element *e)
{
    vemo_ctext *ct = e ? (vemo_ctext *)e->data[0] : nullptr;
    vemo_bitmap *b = e ? e->surface : nullptr;
    if (!ct || !b)
        return;
    vemo_pod *font = ct->font ? ct->font : vemo_font2;
    int lh = ctext_line_height(ct);
    // The caller's clip is saved here and put back field by field at the end.
    int cx0 = b->clip_x0, cy0 = b->clip_y0, cx1 = b->clip_x1, cy1 = b->clip_y1;
    vemo_set_clip(b, e->x, e->y, e->x + e->w, e->y + e->h);
    vemo_rectfill(b, e->x, e->y, e->x + e->w - 1, e->y + e->h - 1, FIELD_BACKGROUND);

    const uint8_t *t = (const uint8_t *)ct->text;
    int ox = e->x - ct->scroll_x, oy = e->y - ct->scroll_y;
    int px = 0, py = 0;
    // Drawing stops once a line would start below the element; lines above it are walked but not
    // drawn.
    for (int i = 0; t[i] && oy + py < e->y + e->h; i++) {
        if (t[i] == '\n') {
            px = 0;
            py += lh;
            continue;
        }
        // Tabs only advance; a glyph is drawn when any part of its line's height is inside the
        // element.
        if (oy + py + lh > e->y && t[i] != '\t')
            draw_glyph(b, font, t[i], ox + px, oy + py);
        px += ctext_advance(ct, t[i], px);
    }
    if (vemo_get_time() & CURSOR_BLINK_BIT) {
        // px and py are reused for the cursor's place; the cursor is a vertical line one line
        // tall.
        ctext_pixel_position(ct, ct->cursor, &px, &py);
        vemo_vline(b, ox + px, oy + py, oy + py + lh - 1, ct->cursor_colour);
    }
    if (ct->search_flags & VEMO_CTEXT_SEARCH_OPEN) {
        // The search entry: a strip along the bottom with what was typed.
        int sy = e->y + e->h - lh;
        vemo_rectfill(b, e->x, sy, e->x + e->w - 1, e->y + e->h - 1, 0);
        vemo_draw_text(b, ct->search_string, font, e->x + 1, sy + 1);
    }
    b->clip_x0 = cx0;
    b->clip_y0 = cy0;
    b->clip_x1 = cx1;
    b->clip_y1 = cy1;
}
