/*
 * Runs carts through the harness and checks the error reports they print: a heading naming the
 * line within its tab, the source line, the message and traceback notes, each in its own print
 * colour. A runtime error inside _update appears only after frame() runs it, while a syntax error
 * is already reported by start(). Table tests cover find_tab_line, which maps a line of the joined
 * code to a tab and a line within it, and the raw helpers that read the nth line and strip a
 * syntax message.
 */
#include <string>
#include <vector>

#include "harness.h"
#include "zorbel_errors.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

namespace
{

using ErrorTest = RunHarness;

TEST_F(ErrorTest, RuntimeErrorNamesLineAndTab)
{
    set_tab(0, "a=1\nb=2\nc=3");
    // The bad index sits on the second line of tab 1, so the heading must count lines within the
    // tab rather than across the joined code.
    set_tab(1, "x=1\nfunction _update() local t=nil t.x=1 end");
    start();
    // _update runs only on a frame, so the error shows after frame() and leaves the machine
    // stopped.
    frame();
    EXPECT_EQ(pstate->mode, ZORBEL_MODE_STOPPED);
    std::vector<printed_line> lines = take_printed();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "runtime error line 2 tab 1");
    EXPECT_EQ(lines[0].colour, ZORBEL_PRINT_HEADING);
    EXPECT_EQ(lines[1].text, "function _update() local t=nil t.x=1 end");
    EXPECT_EQ(lines[1].colour, ZORBEL_PRINT_DETAIL);
    EXPECT_NE(lines[2].text.find("attempt to index"), std::string::npos) << lines[2].text;
    EXPECT_EQ(lines[2].colour, ZORBEL_PRINT_ERROR);
    // The traceback note can follow the message at any distance, so the whole output is searched.
    bool traced = false;
    for (const auto &l : lines)
        if (l.text == "in _update line 2 (tab 1)" && l.colour == ZORBEL_PRINT_NOTE)
            traced = true;
    EXPECT_TRUE(traced);
}

TEST_F(ErrorTest, SyntaxErrorNamesLineAndTab)
{
    set_tab(0, "a=1\nb=2\nc=3");
    set_tab(1, "x=1\ny = = 2");
    start();
    // The syntax error is reported by start() itself, before any frame runs.
    EXPECT_NE(pstate->mode, ZORBEL_MODE_RUNNING);
    std::vector<printed_line> lines = take_printed();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "syntax error line 2 (tab 1)");
    EXPECT_EQ(lines[0].colour, ZORBEL_PRINT_HEADING);
    EXPECT_EQ(lines[1].text, "y = = 2");
    EXPECT_EQ(lines[2].text, "unexpected symbol near '='");
}

TEST_F(ErrorTest, ErrorAndAssertMessages)
{
    struct {
        const char *code;
        std::vector<std::string> after_source; // lines between the source line and the traceback
    } cases[] = {
        {"function _update() assert(false) end", {"assertion failed"}},
        {"function _update() assert(false, 'hp<0') end", {"hp<0"}},
        {"function _update() local x=nil+1 end", {"attempt to perform arithmetic on a nil value"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        set_tab(0, c.code);
        start();
        frame();
        std::vector<std::string> lines = printed_texts();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "runtime error line 1 tab 0");
        EXPECT_EQ(lines[1], c.code);
        // The message part is every line after the source line up to the first traceback line,
        // which begins with "in " or "at ".
        std::vector<std::string> middle;
        for (size_t i = 2;
             i < lines.size() && lines[i].rfind("in ", 0) != 0 && lines[i].rfind("at ", 0) != 0;
             i++)
            middle.push_back(lines[i]);
        EXPECT_EQ(middle, c.after_source);
    }
}

TEST_F(ErrorTest, FindTabLineTable)
{
    set_tab(0, "a\nb\nc");
    set_tab(1, "d\ne");
    struct {
        int line, tab_line, tab;
    } cases[] = {
        {3, 1, 0}, {5, 3, 0}, {6, 4, 0}, {7, 1, 1}, {8, 2, 1}, {2, 0, 0}, {1, -1, 0},
    };
    for (const auto &c : cases) {
        int tab = -1;
        EXPECT_EQ(find_tab_line(c.line, &tab), c.tab_line) << c.line;
        EXPECT_EQ(tab, c.tab) << c.line;
    }
    int tab = -1;
    EXPECT_EQ(find_tab_line(100000, &tab), 0);
    EXPECT_EQ(tab, 0);
}

TEST(ErrorText, NthLineTable)
{
    const char *text = "one\ntwo\n\nfour\n";
    // Lines count from 1: an empty line reads as an empty string, while 0 or a line past the text
    // reads as "<eof>".
    struct {
        int n;
        const char *line;
    } cases[] = {{1, "one"},   {2, "two"},   {3, ""},     {4, "four"},
                 {5, "<eof>"}, {0, "<eof>"}, {9, "<eof>"}};
    for (const auto &c : cases)
        EXPECT_STREQ(get_nth_line_raw(text, c.n), c.line) << c.n;
    EXPECT_STREQ(get_nth_line_raw(nullptr, 1), "");
}

TEST(ErrorText, ExtractSyntaxErrorTable)
{
    // Everything up to the line number is cut, a message with no colon passes through unchanged,
    // and messages about a missing 'end' yield null.
    struct {
        const char *message;
        const char *extracted; // null: nothing left to print
    } cases[] = {
        {"[string \"-- zorbel header...\"]:5: unexpected symbol near '='",
         "unexpected symbol near '='"},
        {"no colon here", "no colon here"},
        {"x: 'end' expected near _end_of_program", nullptr},
        {"x:9: 'end' expected (to close 'function' at line 3 (tab 1)) near '<eof>'", nullptr},
    };
    for (const auto &c : cases) {
        const char *got = extract_syntax_error(c.message, 0);
        if (c.extracted)
            EXPECT_STREQ(got, c.extracted) << c.message;
        else
            EXPECT_EQ(got, nullptr) << c.message;
    }
}

TEST_F(ErrorTest, UnclosedBlockNamesTheBlock)
{
    set_tab(0, "x=1\nfunction f()\n");
    start();
    std::vector<std::string> lines = printed_texts();
    bool named = false;
    for (const auto &l : lines)
        if (l.rfind("unclosed function", 0) == 0)
            named = true;
    EXPECT_TRUE(named) << (lines.empty() ? "" : lines.back());
}

} // namespace
