// The pieces of an error report taken on their own: a source line looked up
// in the include-flattened code, and the message part of a runtime error.
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "zorbel_errors.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"

namespace
{

int flatten_result;

// Flattening that puts one line of its own in front, so a line read from the
// flattened text tells itself apart from the same line of the raw text.
int flatten_with_a_line(const char *source, char *out, size_t capacity)
{
    if (flatten_result != ZORBEL_FLATTEN_OK) {
        out[0] = 0;
        return flatten_result;
    }
    snprintf(out, capacity, "-- included\n%s", source);
    return ZORBEL_FLATTEN_OK;
}

using ErrorPieces = RunHarness;

TEST_F(ErrorPieces, NthLineReadsTheFlattenedCode)
{
    zorbel_hook.cart.flatten_includes = flatten_with_a_line;
    const char *code = "one\ntwo\n\nfour\n";
    struct {
        int flatten;
        int n;
        const char *line;
    } cases[] = {
        {ZORBEL_FLATTEN_OK, 1, "-- included"},
        {ZORBEL_FLATTEN_OK, 2, "one"},
        {ZORBEL_FLATTEN_OK, 4, ""},
        {ZORBEL_FLATTEN_OK, 5, "four"},
        // the empty line after the last line break, and past it
        {ZORBEL_FLATTEN_OK, 6, "<eof>"},
        {ZORBEL_FLATTEN_OK, 7, "<eof>"},
        {ZORBEL_FLATTEN_OK, 0, "<eof>"},
        {ZORBEL_FLATTEN_OK, -3, "<eof>"},
        // code that cannot be flattened is read as it stands
        {ZORBEL_FLATTEN_INCLUDE, 1, "one"},
        {ZORBEL_FLATTEN_INCLUDE, 4, "four"},
        {ZORBEL_FLATTEN_TOO_LONG, 2, "two"},
        {ZORBEL_FLATTEN_TOO_LONG, 5, "<eof>"},
    };
    for (const auto &c : cases) {
        flatten_result = c.flatten;
        EXPECT_STREQ(get_nth_line(code, c.n), c.line) << c.flatten << " line " << c.n;
        // the raw lookup never flattens
        if (c.n == 1) {
            EXPECT_STREQ(get_nth_line_raw(code, c.n), "one");
        }
    }
    EXPECT_STREQ(get_nth_line(nullptr, 1), "");
    // the line lives until the next lookup, whatever happens to the code
    std::string held = "first\nsecond";
    flatten_result = ZORBEL_FLATTEN_OK;
    const char *line = get_nth_line(held.c_str(), 3);
    held.assign(held.size(), 'x');
    EXPECT_STREQ(line, "second");
}

TEST_F(ErrorPieces, RuntimeErrorMessagePartPrintsWhatTheReportWould)
{
    const std::string prefixed = "[string \"-- zorbel header...\"]:7: ";
    struct {
        const char *what;
        std::string message;
        const char *assert_message;
        std::vector<printed_line> printed;
    } cases[] = {
        {"an engine message",
         "attempt to call a nil value (global 'f')",
         "",
         {{"attempt to call a nil value (global 'f')", 6}}},
        {"out of memory says so elsewhere", "not enough memory", "", {}},
        {"the cart's own error", prefixed + "boom", "", {}},
        {"a failed assertion", prefixed + "assertion failed!", "", {{"assertion failed", 6}}},
        {"a failed assertion with its message",
         prefixed + "assertion failed!",
         "hp<0",
         {{"assertion failed", 6}, {"hp<0", 7}}},
        {"a plain message leaves the kept assertion message to the report",
         "oops",
         "hp<0",
         {{"oops", 6}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zorbel_assert_message(c.assert_message[0] ? c.assert_message : nullptr);
        take_printed();
        EXPECT_EQ(extract_runtime_error(c.message.c_str()), c.message);
        std::vector<printed_line> lines = take_printed();
        ASSERT_EQ(lines.size(), c.printed.size());
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].text, c.printed[i].text) << i;
            EXPECT_EQ(lines[i].colour, c.printed[i].colour) << i;
        }
    }
    // the copy keeps the first 8191 characters
    zorbel_assert_message(nullptr);
    std::string huge(9000, 'e');
    EXPECT_EQ(std::string(extract_runtime_error(huge.c_str())), huge.substr(0, 8191));
    EXPECT_STREQ(extract_runtime_error(nullptr), "");
}

} // namespace
