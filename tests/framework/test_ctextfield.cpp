// The code-text field driven as a user would: keys pressed on the fake
// platform go through the event pump and the typed-key queue to the GUI,
// mouse messages through the GUI's message calls.
#include <cstring>
#include <sstream>
#include <string>

#include "framework_fixture.h"
#include "test_video_util.h"
#include "vemo_ctext.h"
#include "vemo_ctextfield.h"
#include "vemo_gui.h"
#include "vemo_scancodes.h"
#include "vemo_text.h"
#include "vemo_undo.h"

// Texts in the tables mark the cursor with '|' and a selection with '{' and
// '}', so no case text holds those characters itself.
struct Marked {
    std::string text;
    int cursor = -1, start = -1, end = -1;
};

static Marked parse(const std::string &s)
{
    Marked m;
    for (char c : s) {
        if (c == '|')
            m.cursor = (int)m.text.size();
        else if (c == '{')
            m.start = (int)m.text.size();
        else if (c == '}')
            m.end = (int)m.text.size();
        else
            m.text += c;
    }
    if (m.start < 0)
        m.start = m.end = m.cursor;
    if (m.cursor < 0)
        m.cursor = m.end;
    return m;
}

static std::string shown(const vemo_ctext *ct)
{
    std::string out;
    bool sel = ct->selection_start != ct->selection_end;
    int len = (int)strlen(ct->text);
    for (int i = 0; i <= len; i++) {
        if (sel && i == ct->selection_start)
            out += '{';
        if (i == ct->cursor)
            out += '|';
        if (sel && i == ct->selection_end)
            out += '}';
        if (i < len)
            out += ct->text[i];
    }
    return out;
}

#define KEYCODE_OF_SCANCODE(s) ((1 << 30) | (s))

class CtextField : public FakePlatformTest
{
  protected:
    void SetUp() override
    {
        FakePlatformTest::SetUp();
        cconfig.foreground_sleep_ms = 0; // the tests move the clock themselves
        vemo_fake()->ticks = 1000;
        ASSERT_EQ(vemo_gui_init(), 0);
        surface_ = vemo_create_bitmap(128, 128, 8);
        ASSERT_NE(surface_, nullptr);
        load("|");
    }
    void TearDown() override
    {
        vemo_destroy_ctext(ct_);
        vemo_destroy_bitmap(surface_);
        vemo_gui_exit();
        FakePlatformTest::TearDown();
    }

    // A new record holding the marked text, shown in a focused field at
    // (8, 16) with 4-pixel glyphs, 6-pixel lines and tab stops 16 apart.
    void load(const std::string &marked, int capacity = 64)
    {
        vemo_destroy_ctext(ct_);
        vemo_gui_clear();
        ct_ = vemo_create_ctext(nullptr, capacity);
        ASSERT_NE(ct_, nullptr);
        Marked m = parse(marked);
        ASSERT_LE((int)m.text.size(), capacity);
        memcpy(ct_->text, m.text.c_str(), m.text.size() + 1);
        ct_->cursor = m.cursor;
        ct_->selection_start = m.start;
        ct_->selection_end = m.end;
        ct_->glyph_width = 4;
        ct_->line_height = 6;
        ct_->tab_width = 16;
        // As if the cursor had been put there by hand.
        int y = 0;
        ctext_pixel_position(ct_, ct_->cursor, &ct_->preferred_column, &y);
        // The history starts from the loaded text.
        vemo_clear_undo_stack(ct_->undo_stack);
        vemo_backup_ctext(ct_);
        slot_ = vemo_add_ctextfield(surface_, ct_, 8, 16, 64, 24);
        ASSERT_GE(slot_, 0);
        vemo_gui_set_keyboard_focus(vemo_get_gui_element(slot_));
        vemo_fake()->clipboard[0] = 0;
    }

    // One pass of the event pump, its typed codes handed to the GUI.
    void frame()
    {
        vemo_fake()->ticks += 100;
        vemo_handle_system_messages();
        while (vemo_keypressed())
            vemo_gui_key_event(vemo_readkey());
    }
    void hold_mods(const std::string &mods)
    {
        int mod = 0;
        auto hold = [&](char c, int scancode, int bit) {
            if (mods.find(c) != std::string::npos) {
                vemo_fake()->keys[scancode] = 1;
                mod |= bit;
            }
        };
        hold('c', VEMO_SCANCODE_LCTRL, VEMO_KMOD_LCTRL);
        hold('s', VEMO_SCANCODE_LSHIFT, VEMO_KMOD_LSHIFT);
        hold('a', VEMO_SCANCODE_LALT, VEMO_KMOD_LALT);
        // The command key has no scancode entry: only its modifier bit.
        if (mods.find('g') != std::string::npos)
            mod |= VEMO_KMOD_LGUI;
        vemo_fake()->mod_state = mod;
    }
    // Presses a key with the modifiers, then lets everything go, one frame
    // each; a typed character comes as text input.
    void stroke(const std::string &mods, int scancode, int keycode, int typed = 0)
    {
        hold_mods(mods);
        if (scancode) {
            vemo_fake()->keys[scancode] = 1;
            vemo_fake_push_key(VEMO_EVENT_KEY_DOWN, scancode, keycode, vemo_fake()->mod_state);
        }
        if (typed) {
            vemo_event ev{};
            ev.type = VEMO_EVENT_TEXT_INPUT;
            ev.text[0] = (char)typed;
            vemo_fake_push_event(ev);
        }
        frame();
        memset(vemo_fake()->keys, 0, sizeof vemo_fake()->keys);
        vemo_fake()->mod_state = 0;
        frame();
    }
    // Words separated by spaces: an optional modifier prefix ("c-" ctrl,
    // "s-" shift, "a-" alt, "g-" the command key, combined as in "cs-"), then a key name, a ctrl
    // letter or digit, or characters to type one by one.
    void keys(const std::string &script)
    {
        static const struct {
            const char *name;
            int scancode, keycode;
        } named[] = {
            {"left", VEMO_SCANCODE_LEFT, KEYCODE_OF_SCANCODE(VEMO_SCANCODE_LEFT)},
            {"right", VEMO_SCANCODE_RIGHT, KEYCODE_OF_SCANCODE(VEMO_SCANCODE_RIGHT)},
            {"up", VEMO_SCANCODE_UP, KEYCODE_OF_SCANCODE(VEMO_SCANCODE_UP)},
            {"down", VEMO_SCANCODE_DOWN, KEYCODE_OF_SCANCODE(VEMO_SCANCODE_DOWN)},
            {"home", VEMO_SCANCODE_HOME, KEYCODE_OF_SCANCODE(VEMO_SCANCODE_HOME)},
            {"end", VEMO_SCANCODE_END, KEYCODE_OF_SCANCODE(VEMO_SCANCODE_END)},
            {"del", VEMO_SCANCODE_DELETE, 127},
            {"bs", VEMO_SCANCODE_BACKSPACE, 8},
            {"ret", VEMO_SCANCODE_RETURN, 13},
            {"tab", VEMO_SCANCODE_TAB, 9},
            {"esc", VEMO_SCANCODE_ESCAPE, 27},
        };
        std::istringstream words(script);
        std::string w;
        while (words >> w) {
            std::string mods;
            size_t dash = w.find('-');
            if (dash != std::string::npos && dash > 0 && dash + 1 < w.size()) {
                mods = w.substr(0, dash);
                w = w.substr(dash + 1);
            }
            bool done = false;
            for (const auto &n : named)
                if (w == n.name) {
                    stroke(mods, n.scancode, n.keycode);
                    done = true;
                }
            if (done)
                continue;
            if (w == "sp") {
                stroke(mods, 0, 0, ' ');
            } else if (w.size() == 1 && w[0] >= 'A' && w[0] <= 'Z') {
                // A capital comes only as text input, whatever is held.
                stroke(mods, 0, 0, w[0]);
            } else if (mods.find_first_of("cg") != std::string::npos && w.size() == 1) {
                char k = w[0];
                int sc = k >= 'a' && k <= 'z' ? VEMO_SCANCODE_A + (k - 'a')
                         : k == '0'           ? VEMO_SCANCODE_0
                                              : VEMO_SCANCODE_1 + (k - '1');
                stroke(mods, sc, k);
            } else {
                for (char c : w)
                    stroke(mods, 0, 0, (uint8_t)c);
            }
        }
    }
    vemo_gui_element *element()
    {
        return vemo_get_gui_element(slot_);
    }

    vemo_bitmap *surface_ = nullptr;
    vemo_ctext *ct_ = nullptr;
    int slot_ = -1;
};

// A table of {text before, keys, text after}.
struct KeyCase {
    const char *before;
    const char *keys;
    const char *after;
    int capacity = 64;
};

#define RUN_KEY_CASES(cases)                                                                       \
    for (const KeyCase &c : cases) {                                                               \
        load(c.before, c.capacity);                                                                \
        keys(c.keys);                                                                              \
        EXPECT_EQ(shown(ct_), c.after) << '"' << c.before << "\" with " << c.keys;                 \
    }

TEST_F(CtextField, TypingAndDeleting)
{
    const KeyCase cases[] = {
        {"|", "abc", "abc|"},
        {"ab|c", "x", "abx|c"},
        {"{ab|}c", "x", "x|c"},
        {"ab|", "ret", "ab\n|"},
        {"a|", "tab", "a\t|"},
        {"a|", "sp", "a |"},
        {"|", "\x80\xfe", "\x80\xfe|"},
        {"a|", "esc", "a|"},
        {"a|b", "bs", "|b"},
        {"|ab", "bs", "|ab"},
        {"{ab|}c", "bs", "|c"},
        {"{|ab}c", "del", "|c"},
        {"a\n|b", "bs", "a|b"},
        // At the capacity typing is refused, unless it replaces a selection.
        {"abc|", "d", "abc|", 3},
        {"a|bc", "ret", "a|bc", 3},
        {"{a|}bc", "d", "d|bc", 3},
        {"ab|", "cd", "abc|", 3},
        // Ctrl with a key of no command types nothing.
        {"a|", "c-k", "a|"},
    };
    RUN_KEY_CASES(cases);
}

TEST_F(CtextField, KeysGoOnlyToTheFocusedField)
{
    load("a|");
    vemo_ctext *other = vemo_create_ctext(nullptr, 16);
    int slot = vemo_add_ctextfield(surface_, other, 8, 60, 64, 24);
    ASSERT_GE(slot, 0);
    keys("x");
    EXPECT_EQ(shown(ct_), "ax|");
    EXPECT_STREQ(other->text, "");
    // A press on the other field takes the focus with it.
    vemo_gui_message_ex(slot, VEMO_GUI_PRESS, 9, 61, 1);
    keys("y");
    EXPECT_EQ(shown(ct_), "ax|");
    EXPECT_STREQ(other->text, "y");
    vemo_gui_clear();
    vemo_destroy_ctext(other);
}

TEST_F(CtextField, CursorMovementAndSelection)
{
    const KeyCase cases[] = {
        {"ab|c", "left", "a|bc"},
        {"|abc", "left", "|abc"},
        {"a|bc", "right right right", "abc|"},
        {"ab\ncd|", "up", "ab|\ncd"},
        {"a|b\ncd", "up", "|ab\ncd"},
        {"ab\nc|d", "down", "ab\ncd|"},
        // Up and down keep to the column the cursor was last put in.
        {"a|bc\nd\nxyz", "right down down", "abc\nd\nxy|z"},
        {"abcdef\n\x80\x80x|", "up", "abcde|f\n\x80\x80x"},
        {"\t|x\nabcdefgh", "down", "\tx\nabcd|efgh"},
        {"ab\ncd|e", "c-w", "ab\n|cde"},
        {"ab\n|cde\nf", "c-e", "ab\ncde|\nf"},
        // with shift too: a move, never a selection
        {"ab\ncd|e", "cs-w", "ab\n|cde"},
        {"ab\n|cde\nf", "cs-e", "ab\ncde|\nf"},
        {"{ab|}\ncd", "cs-e", "ab|\ncd"},
        {"a|b\nc", "c-a", "{ab\nc|}"},
        {"{ab|}c", "right", "abc|"},
        {"{ab|}c", "left", "a|bc"},
    };
    RUN_KEY_CASES(cases);
}

TEST_F(CtextField, CutCopyAndPasteConvertGlyphs)
{
    struct Case {
        const char *before;
        const char *clipboard; // before the keys
        const char *keys;
        const char *after;
        const char *clipboard_after;
        int capacity, lower_case_paste;
    };
    const Case cases[] = {
        // Copying writes capitals as italic small letters and glyphs as
        // their UTF-8 characters.
        {"{Ab\x80|}c", "", "c-c", "{Ab\x80|}c",
         "\xf0\x9d\x98\xa2"
         "b\xe2\x96\x88",
         64, 0},
        {"{ab|}c", "old", "c-x", "|c", "ab", 64, 0},
        {"a|b", "old", "c-c c-x", "a|b", "old", 64, 0},
        // Pasting turns them back and drops carriage returns.
        {"x|y",
         "\xf0\x9d\x98\xa2"
         "b\xe2\x96\x88\r\nZ",
         "c-v", "xAb\x80\nZ|y", nullptr, 64, 0},
        {"x|", "Ab\xf0\x9d\x98\xa3", "c-v", "xabB|", nullptr, 64, 1},
        {"{ab|}c", "z", "c-v", "z|c", nullptr, 64, 0},
        {"ab|", "cdefgh", "c-v", "abcde|", nullptr, 5, 0},
        {"abcde|", "f", "c-v", "abcde|", nullptr, 5, 0},
        {"{ab|}c", "", "c-v", "{ab|}c", nullptr, 64, 0},
        // A copy pasted back gives the same bytes.
        {"{\x10\x1f\x7f\x80\x99\x9a\xcb\xcc\xfd\xfe\xff"
         "AZaz|}",
         "", "c-c right c-v",
         "\x10\x1f\x7f\x80\x99\x9a\xcb\xcc\xfd\xfe\xff"
         "AZaz\x10\x1f\x7f\x80\x99\x9a\xcb\xcc\xfd\xfe\xff"
         "AZaz|",
         nullptr, 64, 0},
    };
    for (const Case &c : cases) {
        load(c.before, c.capacity);
        ct_->lower_case_paste = c.lower_case_paste;
        snprintf(vemo_fake()->clipboard, sizeof vemo_fake()->clipboard, "%s", c.clipboard);
        keys(c.keys);
        EXPECT_EQ(shown(ct_), c.after) << '"' << c.before << "\" with " << c.keys;
        if (c.clipboard_after) {
            EXPECT_STREQ(vemo_fake()->clipboard, c.clipboard_after) << c.before;
        }
    }
}

TEST_F(CtextField, MovingAndDuplicatingLines)
{
    const KeyCase cases[] = {
        {"a\nb|c\nd", "c-1", "b|c\na\nd"},
        {"a\nb|c\nd", "c-2", "a\nd\nb|c"},
        {"a|b\ncd", "c-2", "cd\na|b"},
        {"ab\nc|d", "c-1", "c|d\nab"},
        {"\n|x", "c-1", "|x\n"},
        {"x|\n", "c-2", "\nx|"},
        {"a|\nb\nc", "c-2 c-2", "b\nc\na|"},
        {"|a\nb", "c-1", "|a\nb"},
        {"a\nb|", "c-2", "a\nb|"},
        {"ab|c", "c-d", "abc\nab|c"},
        {"x\nab|c\ny", "c-d", "x\nabc\nab|c\ny"},
        {"|", "c-d", "\n|"},
        {"ab|c", "c-d", "ab|c", 6},
        {"ab|c", "c-d", "abc\nab|c", 7},
    };
    RUN_KEY_CASES(cases);
}

TEST_F(CtextField, BlockComments)
{
    const KeyCase cases[] = {
        {"a\nb|c\nd", "c-b", "a\n--[[b|c]]\nd"},
        {"--[[b|c]]", "c-b", "b|c"},
        {"a\nb|c\nd", "c-b c-b", "a\nb|c\nd"},
        {"x{ab|}y", "c-b", "x{--[[ab]]|}y"},
        {"x{--[[ab]]|}y", "c-b", "x{ab|}y"},
        {"--|[[a]]", "c-b", "|a"},
        {"|", "c-b", "--[[|]]"},
        {"--[[]]|", "c-b", "|"},
        // Only both marks together count as a comment.
        {"--[[a|", "c-b", "--[[--[[a|]]"},
        {"ab|", "c-b", "ab|", 7},
    };
    RUN_KEY_CASES(cases);
}

TEST(CtextClasses, WordPunctuationGlyphAndOther)
{
    int count[4] = {};
    for (int c = 0; c < 256; c++)
        count[ctext_char_class(c)]++;
    EXPECT_EQ(count[VEMO_CTEXT_CLASS_WORD], 37);
    EXPECT_EQ(count[VEMO_CTEXT_CLASS_PUNCTUATION], 29);
    EXPECT_EQ(count[VEMO_CTEXT_CLASS_GLYPH], 128);
    const struct {
        int c, cls;
    } some[] = {
        {'a', VEMO_CTEXT_CLASS_WORD},         {'_', VEMO_CTEXT_CLASS_WORD},
        {'9', VEMO_CTEXT_CLASS_WORD},         {'A', VEMO_CTEXT_CLASS_OTHER},
        {' ', VEMO_CTEXT_CLASS_OTHER},        {'\n', VEMO_CTEXT_CLASS_OTHER},
        {0, VEMO_CTEXT_CLASS_OTHER},          {'?', VEMO_CTEXT_CLASS_OTHER},
        {'\\', VEMO_CTEXT_CLASS_PUNCTUATION}, {'`', VEMO_CTEXT_CLASS_PUNCTUATION},
        {'\'', VEMO_CTEXT_CLASS_PUNCTUATION}, {'"', VEMO_CTEXT_CLASS_PUNCTUATION},
        {0x80, VEMO_CTEXT_CLASS_GLYPH},       {0xff, VEMO_CTEXT_CLASS_GLYPH},
    };
    for (const auto &s : some)
        EXPECT_EQ(ctext_char_class(s.c), s.cls) << s.c;
}

TEST_F(CtextField, WordMovementWithCtrl)
{
    const KeyCase cases[] = {
        {"|local x=foo.bar(1)", "c-right", "local |x=foo.bar(1)"},
        {"|local x=foo.bar(1)", "c-right c-right c-right", "local x=|foo.bar(1)"},
        {"local x=foo.bar|(1)", "c-left", "local x=foo.|bar(1)"},
        {"local x=foo.bar|(1)", "c-left c-left", "local x=foo|.bar(1)"},
        {"foo   |bar", "c-left", "|foo   bar"},
        {"|ab\x80\x81"
         "cd",
         "c-right",
         "ab|\x80\x81"
         "cd"},
        {"|ab\x80\x81"
         "cd",
         "c-right c-right", "ab\x80\x81|cd"},
        // Capitals, spaces and line feeds all separate words.
        {"|aBc", "c-right", "aB|c"},
        {"|ab\n  cd", "c-right", "ab\n  |cd"},
        {"ab|", "c-right", "ab|"},
        {"|ab", "c-left", "|ab"},
    };
    RUN_KEY_CASES(cases);
}

// Home and End, Delete with nothing selected, shift with the arrows, Home
// or End, and moving the mouse with the button held leave the text, the
// cursor and the selection as they were.
TEST_F(CtextField, UnboundKeysAndDragChangeNothing)
{
    struct Message {
        int message, x, y;
    };
    struct Case {
        const char *text;
        const char *keys;
        Message mouse[2]; // after the keys, on the field at (8, 16)
    };
    const Case cases[] = {
        {"ab\ncd|e", "home", {}},
        {"ab\n|cde\nf", "end", {}},
        {"a{bc|}d", "home end", {}},
        {"ab\ncd|e", "c-home c-end", {}},
        {"a|b", "del", {}},
        {"a|\nb", "del", {}},
        {"ab|", "del", {}},
        {"a|bc", "s-right", {}},
        {"ab|c", "s-left", {}},
        {"ab\nc|d", "s-up", {}},
        {"a|b\ncd", "s-down", {}},
        {"{ab|}c", "s-right", {}},
        {"a{|bc}", "s-left", {}},
        {"|ab cd", "cs-right", {}},
        {"ab cd|", "cs-left", {}},
        {"ab\ncd|e", "s-home", {}},
        {"ab\n|cde\nf", "s-end", {}},
        {"{|ab}c", "cs-end", {}},
        // The press lands on the cursor, so only the move could change
        // anything.
        {"abcd\ne|fgh", "", {{VEMO_GUI_PRESS, 8 + 5, 16 + 6}, {VEMO_GUI_DRAG, 8 + 10, 16 + 6}}},
        {"abcd\ne|fgh", "", {{VEMO_GUI_PRESS, 8 + 5, 16 + 6}, {VEMO_GUI_DRAG, 8 + 5, 16}}},
        {"a{bc|}d", "", {{VEMO_GUI_DRAG, 8 + 1, 16}}},
    };
    for (const Case &c : cases) {
        load(c.text);
        keys(c.keys);
        for (const Message &m : c.mouse)
            if (m.message)
                vemo_gui_message_ex(slot_, m.message, m.x, m.y, 1);
        EXPECT_EQ(shown(ct_), c.text)
            << "with \"" << c.keys << "\" and mouse message " << c.mouse[0].message;
    }
}

// Clicks on the field at (8, 16): 4-pixel glyphs, 6-pixel lines.
TEST_F(CtextField, ClickPlacesTheCursor)
{
    struct Case {
        const char *text;
        int scroll_x, scroll_y;
        int x, y;
        const char *after;
    };
    const Case cases[] = {
        {"abcd\nefgh", 0, 0, 8, 16, "|abcd\nefgh"},
        {"abcd\nefgh", 0, 0, 8 + 5, 16, "a|bcd\nefgh"},
        {"abcd\nefgh", 0, 0, 8 + 6, 16, "ab|cd\nefgh"},
        {"abcd\nefgh", 0, 0, 8 + 9, 16 + 7, "abcd\nef|gh"},
        {"abcd\nefgh", 0, 0, 8 + 60, 16, "abcd|\nefgh"},
        {"abcd\nefgh", 0, 0, 8 + 2, 16 + 20, "abcd\nefgh|"},
        {"abcd\nefgh", 0, 0, 0, 10, "|abcd\nefgh"},
        {"abcd\nefgh", 4, 6, 8 + 1, 16 + 1, "abcd\ne|fgh"},
        {"\x80"
         "b",
         0, 0, 8 + 3, 16,
         "|\x80"
         "b"},
        {"\x80"
         "b",
         0, 0, 8 + 4, 16, "\x80|b"},
        {"\tb", 0, 0, 8 + 7, 16, "|\tb"},
        {"\tb", 0, 0, 8 + 8, 16, "\t|b"},
    };
    for (const Case &c : cases) {
        load(std::string(c.text) + "|");
        ct_->scroll_x = c.scroll_x;
        ct_->scroll_y = c.scroll_y;
        vemo_gui_message_ex(slot_, VEMO_GUI_PRESS, c.x, c.y, 1);
        EXPECT_EQ(shown(ct_), c.after) << c.text << " at " << c.x << ", " << c.y;
    }
    // The column clicked is the one up and down keep to.
    load("abcd\ne\nfghij|");
    vemo_gui_message_ex(slot_, VEMO_GUI_PRESS, 8 + 12, 16, 1);
    keys("down down");
    EXPECT_EQ(shown(ct_), "abcd\ne\nfgh|ij");
}

TEST_F(CtextField, DoubleClickSelectsAWord)
{
    struct Case {
        int x, y;
        const char *after;
    };
    const Case cases[] = {
        {8 + 21, 16, "foo.{bar|} \x80\x81 baz\nqux"},
        {8 + 13, 16, "foo{.|}bar \x80\x81 baz\nqux"},
        {8 + 29, 16, "foo.bar| \x80\x81 baz\nqux"},
        {8 + 34, 16, "foo.bar {\x80\x81|} baz\nqux"},
        {8 + 1, 16 + 6, "foo.bar \x80\x81 baz\n{qux|}"},
        {8 + 40, 16 + 6, "foo.bar \x80\x81 baz\nqux|"},
    };
    for (const Case &c : cases) {
        load("foo.bar \x80\x81 baz\nqux|");
        vemo_gui_message_ex(slot_, VEMO_GUI_PRESS, c.x, c.y, 1);
        vemo_gui_message_ex(slot_, VEMO_GUI_DOUBLE_CLICK, c.x, c.y, 0);
        EXPECT_EQ(shown(ct_), c.after) << c.x << ", " << c.y;
    }
}

TEST_F(CtextField, SearchBookmarksAndLineNumbers)
{
    struct Case {
        const char *before;
        const char *keys;
        const char *after;
        int open; // the search entry is still open
    };
    const Case cases[] = {
        // Each typed character searches again from where the entry opened.
        {"|foo bar baz bar", "c-f b", "foo {b|}ar baz bar", 1},
        {"|foo bar baz bar", "c-f b a z", "foo bar {baz|} bar", 1},
        {"|foo bar baz bar", "c-f b a z bs", "foo {ba|}r baz bar", 1},
        {"foo b|ar baz bar", "c-i b a r", "foo bar baz {bar|}", 1},
        // Return and Escape change nothing: the entry stays open with its
        // string, and the text keeps its lines.
        {"|foo bar baz bar", "c-f b a r ret", "foo {bar|} baz bar", 1},
        {"|foo bar baz bar", "c-f b a r esc", "foo {bar|} baz bar", 1},
        {"|foo bar baz bar", "c-f b ret esc a", "foo {ba|}r baz bar", 1},
        // ctrl+g finds the next match, wrapping.
        {"|foo bar baz bar", "c-f b a r c-g", "foo bar baz {bar|}", 1},
        {"|foo bar baz bar", "c-f b a r c-g c-g", "foo {bar|} baz bar", 1},
        {"|foo bar", "c-f q", "|foo bar", 1},
        {"|foo bar", "c-g", "|foo bar", 0},
        // f, i and l close the entry; then typed characters go into the text.
        {"|foo bar", "c-f b c-f x", "foo x|ar", 0},
        {"|foo bar", "c-f b c-i x", "foo x|ar", 0},
        {"|foo bar", "c-f b c-l x", "foo x|ar", 0},
        {"|foo bar baz bar", "c-f b a r c-f c-g", "foo bar baz {bar|}", 0},
        // A line number, counted from 1; other characters are ignored.
        {"a\nb\nc\nd|", "c-l 3", "a\nb\n|c\nd", 1},
        {"a\nb\nc\nd|", "c-l x 2 ret", "a\n|b\nc\nd", 1},
        {"|a\nb\nc\nd", "c-l 1 2", "a\nb\nc\nd|", 1},
        {"a\nb\nc\nd|", "c-l 0", "a\nb\nc\nd|", 1},
        // Bookmarks: the next or previous function.
        {"|x\nfunction a()\nlocal function\tb()\nfunctions", "a-down",
         "x\n|function a()\nlocal function\tb()\nfunctions", 0},
        {"|x\nfunction a()\nlocal function\tb()\nfunctions", "a-down a-down",
         "x\nfunction a()\nlocal |function\tb()\nfunctions", 0},
        {"|x\nfunction a()\nlocal function\tb()\nfunctions", "a-down a-down a-down",
         "x\nfunction a()\nlocal |function\tb()\nfunctions", 0},
        {"x\nfunction a()\nlocal function\tb()\nfunctions|", "a-up",
         "x\nfunction a()\nlocal |function\tb()\nfunctions", 0},
        {"x\nfunction a()\nlocal function\tb()\nfunctions|", "a-up a-up a-up",
         "x\n|function a()\nlocal function\tb()\nfunctions", 0},
    };
    for (const Case &c : cases) {
        load(c.before);
        keys(c.keys);
        EXPECT_EQ(shown(ct_), c.after) << '"' << c.before << "\" with " << c.keys;
        EXPECT_EQ((ct_->search_flags & VEMO_CTEXT_SEARCH_OPEN) != 0, c.open != 0) << c.keys;
    }
}

TEST_F(CtextField, SearchScrollsTheMatchIntoView)
{
    std::string text = "|";
    for (int i = 0; i < 20; i++)
        text += "line\n";
    load(text + "target", 256);
    keys("c-f t a r");
    EXPECT_EQ(ct_->selection_start, 100);
    // Line 20 of a 24-pixel view: its bottom at the view's bottom.
    EXPECT_EQ(ct_->scroll_y, 20 * 6 + 6 - 24);
    keys("c-f c-l 2");
    EXPECT_EQ(ct_->cursor, 5);
    EXPECT_EQ(ct_->scroll_y, 6);
}

TEST_F(CtextField, UndoFollowsTheSnapshotRule)
{
    const KeyCase cases[] = {
        // Typing on one line is one step; a new line starts the next.
        {"|", "a b c ret d e c-z", "abc\n|"},
        {"|", "a b c ret d e c-z c-z", "abc|"},
        {"|", "a b c ret d e c-z c-z c-z", "|"},
        {"|", "a b c ret d e c-z c-z c-z c-z", "|"},
        {"|", "a b c ret d e c-z c-z c-y", "abc\n|"},
        {"|", "a b c ret d e c-z c-z cs-z cs-z", "abc\nde|"},
        {"|", "a b c ret d e c-z c-z x c-y", "abcx|"},
        // A space, or a character typed at the very start, is a step of
        // its own.
        {"x|", "y sp z c-z", "xy|"},
        {"x|", "y c-w a c-z", "|xy"},
        // Every other edit is one step. A snapshot whose text has not changed
        // is dropped, so the step comes back with the view of the last one.
        {"ab|", "c-a c-x c-z", "ab|"},
        {"a|b", "x c-a c-x c-z", "{axb|}"},
        {"{ab|}", "c-c right c-v c-z", "{ab|}"},
        {"ab|", "c-d c-z", "ab|"},
        {"a\nb|", "c-1 c-z", "a\nb|"},
        {"ab|", "c-b c-z", "ab|"},
        {"a|b", "bs c-z", "a|b"},
        {"{a|}b", "del c-z", "{a|}b"},
        {"a|b", "tab c-z", "a|b"},
    };
    RUN_KEY_CASES(cases);
}

TEST_F(CtextField, DrawsTextBackgroundAndBlinkingCursor)
{
    ASSERT_EQ(vemo_text_init(), 0);
    const uint8_t outside = 7, background = 0x40, glyph = 255, cursor = 9;
    struct Case {
        const char *what;
        int scroll_y;
        uint32_t ticks;
        int search;
        struct {
            int x, y;
            uint8_t want;
        } pixels[6];
    };
    // "1", newline, "a" in the field at (8, 16), 64 x 24, with 7-pixel
    // glyphs: '1' sets columns 2-3 of its top row, 'a' the whole top row and
    // columns 0-1 and 4-5 of the next; the cursor stands after the 'a'.
    const Case cases[] = {
        {"cursor shown",
         0,
         0x1100,
         0,
         {{8, 16, background},
          {10, 16, glyph},
          {8, 22, glyph},
          {10, 23, background},
          {15, 24, cursor},
          {7, 16, outside}}},
        {"cursor hidden",
         0,
         0x1000,
         0,
         {{8, 16, background},
          {10, 16, glyph},
          {15, 24, background},
          {15, 22, background},
          {72, 16, outside},
          {8, 40, outside}}},
        {"scrolled down a line",
         6,
         0x1100,
         0,
         {{8, 16, glyph},
          {10, 17, background},
          {15, 18, cursor},
          {10, 10, outside},
          {8, 22, background},
          {8, 39, background}}},
        {"search entry open",
         0,
         0x1000,
         1,
         {{8, 16, background},
          {10, 16, glyph},
          {60, 34, 0},
          {8, 39, 0},
          {8, 33, background},
          {8, 40, outside}}},
    };
    for (const Case &c : cases) {
        load("1\na|");
        ct_->glyph_width = 7;
        ct_->cursor_colour = cursor;
        ct_->scroll_y = c.scroll_y;
        ct_->search_flags = c.search ? VEMO_CTEXT_SEARCH_OPEN : 0;
        vemo_fake()->ticks = c.ticks;
        for (int y = 0; y < surface_->h; y++)
            memset(surface_->rows[y], outside, (size_t)surface_->w);
        vemo_draw_ctextfield(element());
        for (const auto &p : c.pixels)
            EXPECT_EQ(vemo_getpixel(surface_, p.x, p.y), p.want)
                << c.what << " at " << p.x << ", " << p.y;
        EXPECT_EQ(surface_->clip_x1, 128) << "the clip rectangle is put back";
    }
    vemo_text_exit();
}

TEST_F(CtextField, CommandKeyAndCapitalsWorkLikeCtrl)
{
    const KeyCase cases[] = {
        {"ab|", "g-d", "ab\nab|"},
        {"ab|", "c-D", "ab\nab|"},
        {"a\nb|", "g-1", "b|\na"},
        {"a|", "x g-z", "a|"},
        {"a|", "x g-z gs-z", "ax|"},
        {"a|", "x c-z cs-Z", "ax|"},
        {"a|", "x c-Z c-Y", "ax|"},
        // Shift keeps the pump from typing the letter; the handler finds
        // the key that went down.
        {"a|", "x c-z cs-z", "ax|"},
    };
    RUN_KEY_CASES(cases);
}

// Others move the cursor too (the error reporter puts it on a line); the
// field takes the record as it finds it.
TEST_F(CtextField, EditsSurviveARecordSetFromOutside)
{
    const char *scripts[] = {"c-d", "c-1", "c-2",     "c-b", "bs",   "del",
                             "x",   "up",  "c-right", "c-c", "a-up", "c-v"};
    for (const char *k : scripts) {
        load("ab\ncd|");
        ct_->cursor = 100;
        ct_->selection_start = 90;
        ct_->selection_end = -5;
        keys(k);
        EXPECT_LE(ct_->cursor, (int)strlen(ct_->text)) << k;
        EXPECT_LE(ct_->selection_start, ct_->selection_end) << k;
    }
    // A text loaded past the capacity can be cut down but not grown.
    load("abc|");
    ct_->capacity = 1;
    keys("x bs");
    EXPECT_EQ(shown(ct_), "ab|");
}

// The mouse as the GUI pass reads it: a 128 x 128 page letterboxed in a
// 400 x 384 window, 3 window pixels a page pixel, 8 in from the left.
TEST_F(CtextField, MouseThroughTheGuiPass)
{
    vemo_fake()->video_driver = "x11";
    cconfig.windowed = 1;
    cconfig.pixel_perfect = 0;
    vemo_set_window_size(400, 384);
    ASSERT_EQ(vemo_set_screen(128, 128, 8, VEMO_SCREEN_FROM_CONFIG), 0);
    load("foo.bar baz|");
    vemo_gui_set_keyboard_focus(nullptr);
    auto pass = [](int dt, int x, int y, uint32_t buttons) {
        vemo_fake()->ticks += (uint32_t)dt;
        vemo_fake()->mouse_x = 8 + 3 * x + 1;
        vemo_fake()->mouse_y = 3 * y + 1;
        vemo_fake()->mouse_buttons = buttons;
        vemo_process_gui();
    };
    pass(1000, 100, 100, 0);
    // A press on 'a' of "bar" puts the cursor before it and takes the focus.
    pass(10, 8 + 21, 17, 1);
    EXPECT_EQ(shown(ct_), "foo.b|ar baz");
    EXPECT_EQ(vemo_gui_get_keyboard_focus(), element());
    // Moving with the button held leaves the cursor where it went down.
    pass(10, 8 + 40, 17, 1);
    EXPECT_EQ(shown(ct_), "foo.b|ar baz");
    pass(10, 8 + 40, 17, 0);
    // A click and another soon after select the word.
    pass(1000, 8 + 21, 17, 1);
    pass(50, 8 + 21, 17, 0);
    pass(50, 8 + 21, 17, 1);
    pass(50, 8 + 21, 17, 0);
    EXPECT_EQ(shown(ct_), "foo.{bar|} baz");
    keys("x");
    EXPECT_EQ(shown(ct_), "foo.x| baz");
}
