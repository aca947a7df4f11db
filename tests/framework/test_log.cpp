/*
 * Checks the debug log's nesting marks and length limit through vemo_debug and vemo_log_report,
 * reading back what LogCapture collected and the shared vemo_debug_indentation level. A leading
 * '<' closes one level before the line is written. A leading '>' writes at the current level and
 * opens one for the lines after it. Each level indents by two spaces. Every case sets the level
 * itself first, because the level is global state that outlives a capture.
 */
#include <string>

#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "vemo_log.h"

TEST(Log, NestingMarks)
{
    struct Case {
        const char *what;
        int start_level;
        std::vector<const char *> texts;
        const char *expected;
        int end_level;
    };
    // Traced: at level 1, '>x' writes two spaces then x and lifts the level to 2, so 'y' gets four
    // spaces. In '<>x' at level 1 the close drops to 0, x is written unindented, and the open
    // lifts back to 1. Marks with only a line end still write the indentation, and a close at
    // level 0 does not go below 0.
    const Case cases[] = {
        {"close at level 0 stays at 0", 0, {"<ok\n"}, "ok\n", 0},
        {"open writes at current level, indents the next", 1, {">x\n", "y\n"}, "  x\n    y\n", 2},
        {"close writes at the outer level", 2, {"<done\n"}, "  done\n", 1},
        {"init-style block",
         0,
         {">vemo_init\n", "step\n", "<ok\n", "after\n"},
         "vemo_init\n  step\nok\nafter\n",
         0},
        {"config-reader markers alone", 1, {">\n", "01 a\n", "<\n"}, "  \n    01 a\n  \n", 1},
        {"close then open in one text", 1, {"<>x\n", "y\n"}, "x\n  y\n", 1},
    };
    for (const Case &c : cases) {
        LogCapture log;
        // Set per case because the previous case left the global level changed.
        vemo_debug_indentation = c.start_level;
        for (const char *t : c.texts)
            vemo_debug(t);
        EXPECT_EQ(log.text(), c.expected) << c.what;
        EXPECT_EQ(vemo_debug_indentation, c.end_level) << c.what;
    }
}

TEST(Log, LengthBoundary)
{
    struct Case {
        size_t length;
        bool replaced;
    };
    // The length counts the '>' and the line end, so 899 and 900 are kept and 901 is the first
    // refused.
    const Case cases[] = {{899, false}, {900, false}, {901, true}, {4000, true}};
    for (const Case &c : cases) {
        LogCapture log;
        vemo_debug_indentation = 1;
        std::string text = ">" + std::string(c.length - 2, 'a') + "\n";
        ASSERT_EQ(text.size(), c.length);
        vemo_debug(text.c_str());
        if (c.replaced) {
            // No indentation and no level change for the replacement line.
            EXPECT_EQ(log.text(), "[debug string too long!]\n") << c.length;
            EXPECT_EQ(vemo_debug_indentation, 1) << c.length;
        } else {
            // A kept text loses its '>' mark and is written at level 1 with two spaces, and the
            // mark then raises the level to 2.
            EXPECT_EQ(log.text(), "  " + text.substr(1)) << c.length;
            EXPECT_EQ(vemo_debug_indentation, 2) << c.length;
        }
    }
}

TEST(Log, ClosedLogWritesNothingAndKeepsLevel)
{
    // With no file open, even the '>' mark must leave the level alone. The file is put back so
    // later tests still log.
    FILE *saved = vemo_state.log_file;
    vemo_state.log_file = nullptr;
    int level = vemo_debug_indentation;
    vemo_debug(">x\n");
    EXPECT_EQ(vemo_debug_indentation, level);
    vemo_state.log_file = saved;
}

// A report keeps its marks as text, at the current level, and a line longer
// than the log keeps is cut with "..." at the cut.
TEST(Log, ReportsAreWrittenAsShown)
{
    struct Case {
        std::string text, expected;
    };
    const std::string a900(900, 'a'), a901(901, 'a');
    // Unlike vemo_debug, a report gets a line end when it lacks one. A 901-character text is cut
    // to 897 characters plus '...', 900 in all, while 900 characters plus a line end pass whole.
    const Case cases[] = {
        {"<eof>", "  <eof>\n"},
        {">c\n", "  >c\n"},
        {"<>x", "  <>x\n"},
        {a900 + "\n", "  " + a900 + "\n"},
        {a901, "  " + std::string(897, 'a') + "...\n"},
        {"", "  \n"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        vemo_debug_indentation = 1;
        vemo_log_report(c.text.c_str());
        EXPECT_EQ(log.text(), c.expected) << c.text;
        EXPECT_EQ(vemo_debug_indentation, 1) << c.text;
    }
}
