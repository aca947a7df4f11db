/*
 * Covers the code-text editor record: converting between byte offsets and line numbers, creating
 * and destroying records, snapshot-based undo and redo, what each of the three backup calls counts
 * as a change, editing text the caller owns, and scrolling to keep the cursor in view. The helper
 * edit changes text, cursor and selection in one go. Tests call a backup function around such
 * edits to record snapshots, then walk the history with ctext_undo and ctext_redo, which return 1
 * per step taken and 0 at either end.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vemo_buffer.h"
#include "vemo_gui.h"
#include "vemo_ctext.h"

TEST(CtextLines, LineOfOffsetAndOffsetOfLine)
{
    struct Case {
        const char *text;
        int offset, line_of_offset;
        int line, offset_of_line;
    };
    const Case cases[] = {
        {"a\nb\nc", 3, 1, 2, 4}, {"a\nb\nc", 5, 2, 5, 5},  {"a\nb\nc", 2, 1, 1, 2},
        {"a\nb\nc", 1, 0, 0, 0}, {"a\nb\nc", 99, 2, 3, 5}, {"a\nb\nc", -4, 0, -1, 0},
        {"", 0, 0, 0, 0},        {"", 10, 0, 3, 0},        {"\n\n\n", 2, 2, 3, 3},
        {"\n\n\n", 3, 3, 2, 2},  {"line\n", 5, 1, 1, 5},   {"x\n\xe2\x96\x88y\n", 6, 1, 2, 7},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ctext_get_line_number_for_pos(c.text, c.offset), c.line_of_offset)
            << '"' << c.text << "\" offset " << c.offset;
        EXPECT_EQ(ctext_get_pos_for_line_number(c.text, c.line), c.offset_of_line)
            << '"' << c.text << "\" line " << c.line;
    }
    EXPECT_EQ(ctext_get_line_number_for_pos(nullptr, 5), 0);
    EXPECT_EQ(ctext_get_pos_for_line_number(nullptr, 5), 0);
}

// Replaces the text as the editor would, keeping the cursor in step.
static void edit(vemo_ctext *ct, const std::string &text, int cursor)
{
    // capacity excludes the terminator, and the memcpy copies the NUL as well.
    ASSERT_LE((int)text.size(), ct->capacity);
    memcpy(ct->text, text.c_str(), text.size() + 1);
    ct->cursor = cursor;
    // The selection collapses onto the cursor.
    ct->selection_start = ct->selection_end = cursor;
}

TEST(Ctext, NewRecordHoldsEmptyTextAndOneSnapshot)
{
    // With no text given, the record allocates its own buffer of at least capacity + 1 bytes. It
    // starts with one current snapshot, 1 byte plus the 24-byte tail, and an empty undo list, so
    // undo returns 0. Destroying null is accepted, and a negative capacity gives null.
    vemo_ctext *ct = vemo_create_ctext(nullptr, 65535);
    ASSERT_NE(ct, nullptr);
    EXPECT_STREQ(ct->text, "");
    EXPECT_EQ(ct->capacity, 65535);
    ASSERT_NE(ct->buffer, nullptr);
    EXPECT_GE(ct->buffer->capacity, 65536);
    EXPECT_EQ(ct->undo_stack->tail_size, 24);
    ASSERT_NE(ct->undo_stack->current, nullptr);
    EXPECT_EQ(ct->undo_stack->current->size, 1 + 24);
    EXPECT_EQ(ct->undo_stack->undo->size, 0);
    EXPECT_EQ(ctext_undo(ct), 0);
    vemo_destroy_ctext(ct);
    vemo_destroy_ctext(nullptr);
    EXPECT_EQ(vemo_create_ctext(nullptr, -1), nullptr);
}

TEST(Ctext, UndoRedoRestoresTextCursorAndView)
{
    vemo_ctext *ct = vemo_create_ctext(nullptr, 256);
    ASSERT_NE(ct, nullptr);
    struct Step {
        const char *what;
        const char *text;
        int cursor;
    };
    const Step steps[] = {
        {"insert", "print(1)", 8},
        {"insert a line", "print(1)\nx=2", 12},
        {"delete", "print(1)\nx", 10},
        {"replace", "PRINT(1)\nx", 5},
        {"empty", "", 0},
    };
    const int n = (int)(sizeof steps / sizeof steps[0]);
    for (int i = 0; i < n; i++) {
        // Each backup before an edit stores the state that the edit replaces.
        vemo_backup_ctext(ct);
        edit(ct, steps[i].text, steps[i].cursor);
        // scroll_y and preferred_column differ at each step, so the undo checks also show that
        // view state is restored.
        ct->scroll_y = 6 * i;
        ct->preferred_column = i;
    }
    for (int i = n - 1; i >= 1; i--) {
        ASSERT_EQ(ctext_undo(ct), 1) << steps[i].what;
        EXPECT_STREQ(ct->text, steps[i - 1].text) << "undo " << steps[i].what;
        EXPECT_EQ(ct->cursor, steps[i - 1].cursor) << "undo " << steps[i].what;
        EXPECT_EQ(ct->scroll_y, 6 * (i - 1));
        EXPECT_EQ(ct->preferred_column, i - 1);
    }
    // After undoing back to the first step's text, one more undo reaches the empty starting text.
    ASSERT_EQ(ctext_undo(ct), 1);
    EXPECT_STREQ(ct->text, "");
    EXPECT_EQ(ctext_undo(ct), 0) << "nothing before the first snapshot";
    EXPECT_STREQ(ct->text, "");
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(ctext_redo(ct), 1) << steps[i].what;
        EXPECT_STREQ(ct->text, steps[i].text) << "redo " << steps[i].what;
        EXPECT_EQ(ct->cursor, steps[i].cursor) << "redo " << steps[i].what;
    }
    EXPECT_EQ(ctext_redo(ct), 0);
    vemo_destroy_ctext(ct);
}

TEST(Ctext, EditsBetweenSnapshotsUndoAsOne)
{
    vemo_ctext *ct = vemo_create_ctext(nullptr, 64);
    edit(ct, "a=1", 3);
    vemo_backup_ctext(ct);
    // Typing on one line pushes nothing; the group ends with a new line.
    const char *typed[] = {"a=1\n", "a=1\nb", "a=1\nb=", "a=1\nb=2"};
    for (const char *t : typed) {
        edit(ct, t, (int)strlen(t));
        vemo_backup_ctext_if_editing_newline(ct);
    }
    EXPECT_EQ(ct->snapshot_line_count, 1);
    // Two undo steps, not four: the backup of "a=1", and one when the first newline was typed.
    // Typing b=2 on the new line stored nothing.
    ASSERT_EQ(ctext_undo(ct), 1);
    EXPECT_STREQ(ct->text, "a=1\n") << "the snapshot taken when the line count changed";
    ASSERT_EQ(ctext_undo(ct), 1);
    EXPECT_STREQ(ct->text, "a=1");
    ASSERT_EQ(ctext_redo(ct), 1);
    ASSERT_EQ(ctext_redo(ct), 1);
    EXPECT_STREQ(ct->text, "a=1\nb=2");
    // An edit after an undo ends the redo history.
    ASSERT_EQ(ctext_undo(ct), 1);
    edit(ct, "a=1\nc", 5);
    ASSERT_EQ(ctext_undo(ct), 1);
    EXPECT_STREQ(ct->text, "a=1\n");
    // The edit made after the undo replaced the redo history, so redo gives "a=1\nc", and the old
    // "a=1\nb=2" is gone.
    ASSERT_EQ(ctext_redo(ct), 1);
    EXPECT_STREQ(ct->text, "a=1\nc");
    EXPECT_EQ(ctext_redo(ct), 0);
    vemo_destroy_ctext(ct);
}

TEST(Ctext, BackupFormsDifferInWhatCountsAsAChange)
{
    // vemo_backup_ctext stores only when the text differs. The allow_view form also stores when
    // the cursor or view differ, and drops a snapshot equal to the last one. The newline form
    // stores only when an edit has changed lines.
    vemo_ctext *ct = vemo_create_ctext(nullptr, 64);
    edit(ct, "hello", 5);
    vemo_backup_ctext(ct);
    int stored = ct->undo_stack->undo->size;
    EXPECT_GT(stored, 0);

    ct->cursor = 2;
    vemo_backup_ctext(ct);
    EXPECT_EQ(ct->undo_stack->undo->size, stored) << "a moved cursor alone is no change";
    vemo_backup_ctext_allow_view(ct);
    EXPECT_GT(ct->undo_stack->undo->size, stored) << "unless the view counts";
    stored = ct->undo_stack->undo->size;
    vemo_backup_ctext_allow_view(ct);
    EXPECT_EQ(ct->undo_stack->undo->size, stored) << "an identical snapshot is dropped";

    ct->cursor = 5;
    vemo_backup_ctext_if_editing_newline(ct);
    EXPECT_EQ(ct->undo_stack->undo->size, stored) << "still on line 0";
    edit(ct, "hel\nlo", 6);
    vemo_backup_ctext_if_editing_newline(ct);
    EXPECT_GT(ct->undo_stack->undo->size, stored);
    EXPECT_EQ(ct->snapshot_line_count, 1);
    vemo_destroy_ctext(ct);
}

TEST(Ctext, CallersTextIsEditedInPlace)
{
    char block[16] = "abc";
    // With caller text, the record edits the block directly and allocates no buffer. Undo and redo
    // write into the block, and destroying the record leaves the block as last edited. Capacity 15
    // leaves room for the NUL in the 16-byte block.
    vemo_ctext *ct = vemo_create_ctext(block, 15);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->text, block);
    EXPECT_EQ(ct->buffer, nullptr);
    vemo_backup_ctext(ct);
    edit(ct, "abcdefghijklmno", 15);
    ASSERT_EQ(ctext_undo(ct), 1);
    EXPECT_STREQ(block, "abc");
    ASSERT_EQ(ctext_redo(ct), 1);
    EXPECT_STREQ(block, "abcdefghijklmno");
    vemo_destroy_ctext(ct);
    EXPECT_STREQ(block, "abcdefghijklmno") << "the caller's text outlives the record";
}

TEST(Ctext, ScrollingKeepsTheCursorInView)
{
    // lead is passed to the scroll call, and want_x and want_y are the scroll values expected
    // after it.
    struct Case {
        const char *what;
        const char *text;
        int cursor, lead, scroll_x, scroll_y;
        int want_x, want_y;
    };
    // Glyph width 4, line height 6, tab width 16, a 40x24 view.
    const Case cases[] = {
        {"in view stays", "ab\ncd", 4, 0, 0, 0, 0, 0},
        {"below the view", "1\n2\n3\n4\n5\n6", 10, 0, 0, 0, 0, 12},
        {"above the view", "1\n2\n3", 2, 0, 0, 30, 0, 6},
        {"lead puts the line below the top", "1\n2\n3\n4\n5\n6", 10, 6, 0, 0, 0, 24},
        {"lead never scrolls above 0", "1\n2", 2, 20, 0, 12, 0, 0},
        {"right of the view", "abcdefghijklmn", 12, 0, 0, 0, 12, 0},
        {"wide glyphs count twice", "\x80\x80\x80\x80\x80\x80", 6, 0, 0, 0, 12, 0},
        {"tabs go to the next stop", "\t\t\tx", 3, 0, 0, 0, 12, 0},
        {"left of the view", "abc", 1, 0, 20, 0, 4, 0},
    };
    for (const Case &c : cases) {
        vemo_ctext *ct = vemo_create_ctext(nullptr, 64);
        edit(ct, c.text, c.cursor);
        ct->glyph_width = 4;
        ct->line_height = 6;
        ct->tab_width = 16;
        ct->scroll_x = c.scroll_x;
        ct->scroll_y = c.scroll_y;
        // With no element there is no view size, so scrolling is left unchanged.
        ctext_bound_scrolling_to_cursor(ct, c.lead);
        EXPECT_EQ(ct->scroll_x, c.scroll_x) << c.what << ": nothing without an element";
        vemo_gui_element view{};
        view.type = VEMO_GUI_TYPE_CTEXT;
        view.w = 40;
        view.h = 24;
        ct->element = &view;
        ctext_bound_scrolling_to_cursor(ct, c.lead);
        EXPECT_EQ(ct->scroll_x, c.want_x) << c.what;
        EXPECT_EQ(ct->scroll_y, c.want_y) << c.what;
        vemo_destroy_ctext(ct);
    }
}
