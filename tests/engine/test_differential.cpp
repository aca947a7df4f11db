/*
** The engine runner end to end: every corpus program prints on zvm what it
** prints on the stock interpreter (lua5.2, with a prelude giving it the
** console's names), also when small slice budgets interrupt it everywhere;
** errors go to standard error with exit status 1.
*/
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "test_child.h"
#include "test_files.h"

namespace
{

// The prelude binds the console's short names to the stock libraries so each corpus program runs
// unchanged under lua5.2; printh writes tostring of its argument and a newline through io.write.
const char *const stock_prelude =
    "cocreate=coroutine.create coresume=coroutine.resume costatus=coroutine.status "
    "yield=coroutine.yield sub=string.sub pack=table.pack unpack=table.unpack "
    "printh=function(s) io.write(tostring(s),'\\n') end";

std::string source_dir()
{
    return ZORBEL_SOURCE_DIR;
}

std::string zvm_path()
{
    // zvm is looked for directly in the build directory that ZORBEL_BINARY_DIR names, the same
    // path have_zvm checks.
    return std::string(ZORBEL_BINARY_DIR) + "/zvm";
}

bool have_stock()
{
    // A trivial chunk that exits 0 tells whether lua5.2 can be started at all; anything else makes
    // the differential test skip rather than fail.
    return run_program({"lua5.2", "-e", "os.exit(0)"}).status == 0;
}

bool have_zvm()
{
    // X_OK needs the file to exist and be executable; a missing zvm skips every test here instead
    // of reporting spawn failures.
    return access(zvm_path().c_str(), X_OK) == 0;
}

std::vector<std::string> corpus()
{
    std::string dir = source_dir() + "/tests/engine/corpus";
    std::vector<std::string> out;
    // Only names ending in ".lua" are taken, joined to the directory so the children get full
    // paths.
    for (const std::string &name : file_names(dir, ".lua"))
        out.push_back(dir + "/" + name);
    return out;
}

TEST(Differential, CorpusPrintsWhatTheStockInterpreterPrints)
{
    if (!have_zvm())
        GTEST_SKIP() << "zvm is not built beside the tests: " << zvm_path();
    if (!have_stock())
        GTEST_SKIP() << "lua5.2 is not installed: the differential runs are skipped";
    auto programs = corpus();
    // A floor of 8 programs keeps a missing or emptied corpus directory from passing with nothing
    // compared.
    ASSERT_GE(programs.size(), 8u);
    for (const std::string &p : programs) {
        child_run stock = run_program({"lua5.2", "-e", stock_prelude, p});
        ASSERT_EQ(stock.status, 0) << p << ": " << stock.err;
        // An empty stock output would let a zvm that prints nothing pass, so each program must
        // print something.
        ASSERT_FALSE(stock.out.empty()) << p;
        child_run ours = run_program({zvm_path(), p});
        // EXPECT rather than ASSERT: a mismatch is reported and the remaining programs are still
        // compared.
        EXPECT_EQ(ours.status, 0) << p << ": " << ours.err;
        EXPECT_EQ(ours.out, stock.out) << p;
        EXPECT_EQ(ours.err, "") << p;
    }
}

/* budgets small enough to interrupt inside every construct, nested
   coroutines included: the output is the same */
TEST(Differential, CorpusUnderSmallSlicesPrintsTheSame)
{
    if (!have_zvm())
        GTEST_SKIP() << "zvm is not built beside the tests: " << zvm_path();
    for (const std::string &p : corpus()) {
        /* a metamethod that a native function calls cannot yield: the budget
           running out inside it is an error by design */
        if (p.find("metamethods_native") != std::string::npos)
            continue;
        // The reference is zvm's own unsliced run, not lua5.2, so this test needs no stock
        // interpreter.
        child_run whole = run_program({zvm_path(), p});
        ASSERT_EQ(whole.status, 0) << p << ": " << whole.err;
        // Budgets of 1, 9 and 200 cycles make interruptions land at almost every instruction, at a
        // few points inside loops, and rarely.
        for (const char *slice : {"1", "9", "200"}) {
            child_run sliced = run_program({zvm_path(), "--slice", slice, p});
            EXPECT_EQ(sliced.status, 0) << p << " --slice " << slice << ": " << sliced.err;
            EXPECT_EQ(sliced.out, whole.out) << p << " --slice " << slice;
        }
    }
}

TEST(Zvm, ErrorsAndUsage)
{
    if (!have_zvm())
        GTEST_SKIP() << "zvm is not built beside the tests: " << zvm_path();
    TempFile runtime_error("printh('before')\nlocal t = nil\nprinth(t.x)\nprinth('after')\n");
    TempFile syntax_error("printh('a')\nlocal = 3\n");
    TempFile argument_error("printh(sub())\n");
    TempFile top_yield("yield(1)\n");
    TempFile genuine_yield(
        "local co = cocreate(function() for i = 1, 3 do yield(i) end end)\n"
        "local s = ''\nfor i = 1, 3 do local _, v = coresume(co) s = s .. v end\n"
        "printh(s)\n");
    // Each case gives the arguments after the zvm path and the expected exit status, standard
    // output and standard error. A runtime error keeps what was printed before it and has no
    // position in front, while syntax and argument errors carry path:line. A slice outside 1 to
    // 1073741824, or a non-number, is refused. A missing or unknown argument prints the usage.
    struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{runtime_error.path()}, 1, "before\n", "attempt to index local 't' (a nil value)\n"},
        {{"--slice", "3", runtime_error.path()},
         1,
         "before\n",
         "attempt to index local 't' (a nil value)\n"},
        {{syntax_error.path()}, 1, "", syntax_error.path() + ":2: <name> expected near '='\n"},
        {{argument_error.path()},
         1,
         "",
         argument_error.path() + ":1: bad argument #1 to 'sub' (string expected, got no value)\n"},
        {{top_yield.path()}, 1, "", "attempt to yield from outside a coroutine\n"},
        {{"--slice", "2", genuine_yield.path()}, 0, "123\n", ""},
        {{"/nonexistent/x.lua"}, 1, "", "zvm: cannot open /nonexistent/x.lua\n"},
        {{"--slice", "0", genuine_yield.path()},
         1,
         "",
         "zvm: bad slice '0' (1 to 1073741824 cycles)\n"},
        {{"--slice", "x", genuine_yield.path()},
         1,
         "",
         "zvm: bad slice 'x' (1 to 1073741824 cycles)\n"},
        {{"--slice"}, 1, "", "usage: zvm [--slice N] FILE.lua\n"},
        {{}, 1, "", "usage: zvm [--slice N] FILE.lua\n"},
        {{"--fast", genuine_yield.path()}, 1, "", "usage: zvm [--slice N] FILE.lua\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {zvm_path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        child_run r = run_program(argv);
        // Failures are labelled with the last argument, usually the file path.
        std::string what = c.args.empty() ? "(no arguments)" : c.args.back();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
    }
}

} // namespace
