// printh, cd, mkdir, ls, save, load, info, cart data, reload and cstore with
// files: arguments, results, messages, and paths kept inside their folders.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../framework/framework_fixture.h"
#include "../framework/save_faults.h"
#include "sys_api_fixture.h"
#include "vemo_glyphs.h"
#include "vemo_zorbel_cart.h"
#include "zb_sys_api.h"
#include "zorbel_app_refs.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_program.h"
#include "zorbel_run_chain.h"

namespace fs = std::filesystem;

namespace
{

// A colour below 0 matches lines of any colour.
bool has_line(const std::vector<printed_line> &lines, const std::string &text, int colour = -1)
{
    for (const auto &l : lines)
        if (l.text == text && (colour < 0 || l.colour == colour))
            return true;
    return false;
}

// Renders the lines as text for failure messages.
std::string dump(const std::vector<printed_line> &lines)
{
    std::string out;
    for (const auto &l : lines)
        out += "[" + l.text + "/" + std::to_string(l.colour) + "]";
    return out;
}

using SysPrinth = SysApi;

// Files land in the working folder sub/. 'log' and 'log.zbl' are the same file. A third argument
// of true empties the file first, so 'only' is replaced by 'b'. Numbers and booleans are written
// as text.
TEST_F(SysPrinth, AppendsOrEmptiesLogsInTheWorkingFolder)
{
    fs::create_directories(path("sub"));
    snprintf(pstate->working_folder, sizeof pstate->working_folder, "sub/");
    run_code("printh('a', 'log') printh(12, 'log') printh(true, 'log.zbl') "
             "printh('only', 'other', true) printh('b', 'other.zbl', true)");
    EXPECT_EQ(read_file(path("sub/log.zbl")), "a\n12\ntrue\n");
    EXPECT_EQ(read_file(path("sub/other.zbl")), "b\n");
    EXPECT_FALSE(fs::exists(path("log.zbl")));
}

TEST_F(SysPrinth, WritesStandardOutputAndTheClipboard)
{
    // printh with no file goes to standard output, and '@clip' sets the clipboard, which stat(4)
    // reads back.
    testing::internal::CaptureStdout();
    std::vector<std::string> texts = eval({"stat(4)"}, "printh('to out') printh('clip', '@clip')");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to out\n");
    EXPECT_EQ(texts[0], "clip");
    ASSERT_NE(*zorbel_app_ref.clipboard_text, nullptr);
    EXPECT_STREQ(*zorbel_app_ref.clipboard_text, "clip");
}

TEST_F(SysPrinth, GlyphsAreWrittenEscaped)
{
    run_code("printh('x'..chr(128)..'y', 'glyphs')");
    char expected[64];
    // The expected file text is the glyph string after convert_glyphs_to_escaped; the last check
    // proves that escaping changed it.
    convert_glyphs_to_escaped("x\x80y", expected);
    EXPECT_EQ(read_file(path("glyphs.zbl")), std::string(expected) + "\n");
    EXPECT_NE(std::string(expected), "x\x80y");
}

TEST_F(SysPrinth, BadNamesStopTheCart)
{
    // In the Lua source the last name holds one backslash. Each name must print the message and
    // stop the cart before after is set, and must leave both the root and the folder above it
    // without a file.
    const char *names[] = {"../escape", "a..b", "Upper", "semi;colon", "back\\\\slash"};
    for (const char *name : names) {
        std::vector<printed_line> lines =
            run_code(std::string("printh('x', '") + name + "') after=1", 2);
        EXPECT_TRUE(has_line(lines, "printh: bad log file name")) << name << dump(lines);
        EXPECT_EQ(global_int("after", 0), 0) << name;
    }
    EXPECT_EQ(fs::directory_iterator(root) == fs::directory_iterator(), true);
    EXPECT_FALSE(fs::exists(top + "/escape.zbl"));
}

TEST_F(SysPrinth, AtMostSixtyFourLogFiles)
{
    // The 65th distinct file is refused and f64 is written. A file already written is not a new
    // one, so f1 can still be appended to after the refusal.
    std::vector<printed_line> lines = run_code("for i=1,65 do printh('x', 'f'..i) end", 2);
    EXPECT_TRUE(has_line(lines, "too many printh files")) << dump(lines);
    EXPECT_TRUE(fs::exists(path("f64.zbl")));
    EXPECT_FALSE(fs::exists(path("f65.zbl")));
    // the files already written can still be appended to
    lines = run_code("printh('y', 'f1')", 2);
    EXPECT_FALSE(has_line(lines, "too many printh files"));
    EXPECT_EQ(read_file(path("f1.zbl")), "x\ny\n");
}

TEST_F(SysPrinth, TenMegabytesOfLogAtMost)
{
    // 160 lines of 64 KiB pass the limit by one byte.
    std::vector<printed_line> lines =
        run_code("s='x' for i=1,16 do s=s..s end for i=1,160 do printh(s, 'big') end", 2);
    EXPECT_TRUE(has_line(lines, "printh: too much log data (10mb max)")) << dump(lines);
    EXPECT_EQ(fs::file_size(path("big.zbl")), 159u * 65537u);
}

// A log emptied for a new line is replaced only once the line is written
// whole: a failure at any step of the save keeps the old lines, stops the
// cart as a log it cannot open does, and tells the user why.
TEST_F(SysPrinth, AFailedOverwriteKeepsTheOldLinesAndStopsTheCart)
{
    const std::string log = path("scores.zbl");
    std::vector<printed_line> lines;
    int runs = 0;
    // fail_each_step reruns the first lambda, first resetting the log through the second, and
    // fails one save step each time; the third lambda checks each failure. The returned kinds must
    // cover every kind of step.
    std::set<int> kinds = fail_each_step({
        [&] {
            zb_file_api_reset();
            lines =
                run_code("printh('run " + std::to_string(++runs) + "', 'scores', true) after=1", 2);
        },
        [&] { write_file(log, "old 1\nold 2\n"); },
        [&](const failed_save &f) {
            EXPECT_EQ(read_file(log), "old 1\nold 2\n");
            EXPECT_EQ(names_in(root), std::set<std::string>{"scores.zbl"});
            EXPECT_TRUE(has_line(lines, "printh: could not open log file")) << dump(lines);
            EXPECT_EQ(global_int("after", 0), 0);
            // The error output names the log as save_failure_line gives it.
            EXPECT_EQ(f.err, save_failure_line(log));
        },
    });
    EXPECT_EQ(kinds, every_kind_of_step());
    // The last run, with no step failed, replaced the log with its own single line, and after was
    // set.
    EXPECT_EQ(read_file(log), "run " + std::to_string(runs) + "\n");
    EXPECT_EQ(global_int("after", 0), 1);
}

// On a full disk neither way of writing a log loses the lines it held, and
// the cart does not go on as if its line were written.
TEST_F(SysPrinth, AFullDiskKeepsTheLogAndIsTold)
{
    // A file system of 64 KiB is mounted at full; the test is skipped where it cannot be mounted.
    small_disk disk(path("full"), 64 * 1024);
    if (!disk.mounted)
        GTEST_SKIP() << "this test may not mount a file system";
    // 13 doublings give a line of 8192 characters.
    const std::string big = "s='x' for i=1,13 do s=s..s end ";
    for (std::string overwrite : {"false", "true"}) {
        SCOPED_TRACE("overwrite " + overwrite);
        const std::string name = "full/scores_" + overwrite, log = path(name + ".zbl");
        // The filler from the round before is removed, so the two short lines fit before the disk
        // is filled again.
        fs::remove(path("full/~fill"));
        zb_file_api_reset();
        std::vector<printed_line> lines =
            run_code("printh('one', '" + name + "') printh('two', '" + name + "')");
        ASSERT_EQ(read_file(log), "one\ntwo\n") << dump(lines);
        disk.fill();
        testing::internal::CaptureStderr();
        lines = run_code(big + "printh(s, '" + name + "', " + overwrite + ") after=1", 2);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read_file(log), "one\ntwo\n");
        // No name starting with '.' may be left in the folder after the failed write.
        for (const std::string &left : names_in(path("full")))
            EXPECT_NE(left[0], '.') << "a new file left behind: " << left;
        EXPECT_TRUE(has_line(lines, "printh: could not open log file")) << dump(lines);
        EXPECT_EQ(global_int("after", 0), 0);
        EXPECT_EQ(err, save_failure_line(log));
    }
}

// The list of log files and the bytes logged last over the runs of carts; a
// cart run after a console command starts them afresh.
TEST_F(SysPrinth, ACartRunAfterACommandStartsTheLogLimitsAfresh)
{
    struct Case {
        const char *limit, *fill, *more, *error;
    };
    const Case cases[] = {
        {"files", "for i=1,64 do printh('x', 'f'..i) end", "printh('x', 'g')",
         "too many printh files"},
        // 159 lines of 64 KiB, then two more pass the limit
        {"bytes", "s='x' for i=1,16 do s=s..s end for i=1,159 do printh(s, 'big') end",
         "s='x' for i=1,16 do s=s..s end printh(s, 'big') printh(s, 'big')",
         "printh: too much log data (10mb max)"},
    };
    for (const Case &c : cases) {
        // Each limit is filled just short of its error, and then either the next cart runs
        // directly or a console command runs in between. The error must follow only when no
        // command came between.
        for (bool command : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.limit << (command ? ", a command between" : ", cart after cart"));
            zb_file_api_reset();
            std::vector<printed_line> lines = run_code(c.fill, 2);
            ASSERT_FALSE(has_line(lines, c.error)) << dump(lines);
            if (command) {
                // A program run as a console command leaves cart_runs at 0.
                ASSERT_EQ(run_program("y=1", 1), 1);
                frame();
                EXPECT_EQ(pstate->cart_runs, 0);
            }
            lines = run_code(c.more, 2);
            EXPECT_EQ(has_line(lines, c.error), !command) << dump(lines);
        }
        fs::remove(path("big.zbl"));
    }
}

using SysFolders = SysApi;

TEST_F(SysFolders, CdStaysInsideTheRoot)
{
    fs::create_directories(path("sub/deep"));
    fs::create_directories(top + "/rootx");
    // working_folder is kept relative to the root with a trailing slash, and empty means the root.
    // A path that climbs above the root fails and leaves the folder as it was, even when the
    // folder it names exists. Successes print in the info colour and failures in the detail
    // colour.
    struct {
        const char *call, *folder, *line;
        int colour;
    } steps[] = {
        {"cd()", "", "directory: /", ZORBEL_PRINT_INFO},
        {"cd('sub')", "sub/", "/sub/", ZORBEL_PRINT_INFO},
        {"cd('deep')", "sub/deep/", "/sub/deep/", ZORBEL_PRINT_INFO},
        {"cd('..')", "sub/", "/sub/", ZORBEL_PRINT_INFO},
        {"cd('../..')", "sub/", "cd: failed", ZORBEL_PRINT_DETAIL},
        {"cd('../../rootx')", "sub/", "cd: failed", ZORBEL_PRINT_DETAIL},
        {"cd('/')", "", "/", ZORBEL_PRINT_INFO},
        {"cd('nope')", "", "directory not found", ZORBEL_PRINT_DETAIL},
        {"cd('/sub/../sub/deep')", "sub/deep/", "/sub/deep/", ZORBEL_PRINT_INFO},
        {"cd('/../rootx')", "sub/deep/", "cd: failed", ZORBEL_PRINT_DETAIL},
    };
    for (const auto &s : steps) {
        std::vector<printed_line> lines = run_code(s.call);
        EXPECT_STREQ(pstate->working_folder, s.folder) << s.call;
        EXPECT_TRUE(has_line(lines, s.line, s.colour)) << s.call << dump(lines);
    }
}

TEST_F(SysFolders, MkdirMakesFoldersOnlyInsideTheRoot)
{
    fs::create_directories(path("sub"));
    // mkdir with no name prints its usage.
    std::vector<printed_line> lines = run_code("mkdir()");
    EXPECT_TRUE(has_line(lines, "mkdir [name]"));
    // '../outside' and '/../outside2' make nothing above the root, and after cd('sub'), 'inner' is
    // made under sub.
    run_code("mkdir('new') mkdir('../outside') mkdir('/../outside2') cd('sub') mkdir('inner') "
             "long=pack(mkdir('" +
             std::string(600, 'n') + "'))");
    EXPECT_TRUE(fs::is_directory(path("new")));
    EXPECT_TRUE(fs::is_directory(path("sub/inner")));
    EXPECT_FALSE(fs::exists(top + "/outside"));
    EXPECT_FALSE(fs::exists(top + "/outside2"));
    // A 600-character name answers 0 as its first value.
    std::vector<std::string> texts =
        eval({"tostr(pack(mkdir('" + std::string(600, 'n') + "'))[1])"});
    EXPECT_EQ(texts[0], "0");
}

// A folder the cart asks for and cannot have is told, as a save is.
TEST_F(SysFolders, MkdirThatFailsIsTold)
{
    write_file(path("taken"), "a file in the way");
    testing::internal::CaptureStderr();
    // Each failed mkdir writes one save_failure_line to standard error with the system's reason,
    // naming the folder with a trailing slash; the file in the way is left untouched.
    run_code("mkdir('taken') mkdir('missing/inner')");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              save_failure_line(path("taken/"), "Not a directory") +
                  save_failure_line(path("missing/inner/"), "No such file or directory"));
    EXPECT_EQ(read_file(path("taken")), "a file in the way");
}

TEST_F(SysFolders, LsListsTheCstoreCarts)
{
    // Of these files only a.zb and b.zb.png are listed. The list's order is not fixed, so the two
    // names are joined in sorted order. ls('x') answers nothing.
    for (const char *name : {"a.zb", "b.zb.png", "c.txt", "d~.zb"})
        fclose(fopen((hooks.folder + name).c_str(), "w"));
    std::vector<std::string> texts =
        eval({"tostr(#list)", "names", "tostr(pack(ls('x')).n)"},
             "list=ls() sort={} for n in all(list) do add(sort, n) end "
             "names=(list[1] < list[2]) and list[1]..' '..list[2] or list[2]..' '..list[1]");
    EXPECT_EQ(texts[0], "2");
    EXPECT_EQ(texts[1], "a.zb b.zb.png");
    EXPECT_EQ(texts[2], "0");
}

using SysCartData = SysApi;

TEST_F(SysCartData, WordsNeedANameFirst)
{
    for (const char *call : {"dget(0)", "dset(0, 1)"}) {
        // dget and dset before cartdata() stop the cart with a message, and after stays 0.
        std::vector<printed_line> lines = run_code(std::string(call) + " after=1", 2);
        std::string message =
            std::string("** ") + (call[1] == 'g' ? "dget" : "dset") + " called before cartdata()";
        EXPECT_TRUE(has_line(lines, message)) << call << dump(lines);
        EXPECT_EQ(global_int("after", 0), 0);
    }
    // A cart with an id of its own needs no cartdata().
    std::vector<std::string> texts = eval({"tostr(dget(1))"}, "dset(1, 4)", [] {
        // Setting a cart_id before the run lets dset and dget work without cartdata().
        snprintf(pstate->cart_id, sizeof pstate->cart_id, "mygame");
    });
    EXPECT_EQ(texts[0], "4");
}

TEST_F(SysCartData, ReadAndWriteTheWords)
{
    // Indices 64 and -1 read 0, and writes to them are dropped. 1.5 is stored as the 16.16 word
    // 0x18000, which tostr shows as 0x0001.8000. cartdata() and cartdata({}) answer nothing, and
    // only cartdata('mine') loads data.
    std::vector<std::string> texts =
        eval({"tostr(ok)", "tostr(dget(64))..' '..tostr(dget(-1))", "tostr(dget(3), true)",
              "tostr(pack(cartdata()).n)..tostr(pack(cartdata({})).n)"},
             "ok=cartdata('mine') dset(64, 1) dset(-1, 1) dset(3, 1.5)");
    EXPECT_EQ(texts[0], "true");
    EXPECT_EQ(texts[1], "0 0");
    EXPECT_EQ(texts[2], "0x0001.8000");
    EXPECT_EQ(texts[3], "00");
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"load_cart_data mine"});
    EXPECT_EQ(pstate->cart_data[3], 0x18000);
    EXPECT_EQ(pstate->cart_data_dirty, 1);

    // Writing the value a word already holds leaves the data clean.
    pstate->cart_data_dirty = 0;
    run_code("cartdata('mine') dset(3, dget(3))");
    EXPECT_EQ(pstate->cart_data_dirty, 0);
}

using SysLoad = SysApi;

// The header's load flips before it answers.
TEST_F(SysLoad, NamesThePlayerRefuses)
{
    eval_frames = 2;
    // A load_result of 0 means the load would succeed, so each false here is the player refusing
    // the name (or the number 5) before any hook is called or anything is printed.
    hooks.load_result = 0;
    const char *names[] = {"'#123'", "'__game'", "'@clip'", "'@clip.zb.png'", "'other'"};
    for (const char *name : names) {
        hooks.calls.clear();
        std::vector<std::string> texts = eval({std::string("tostr(load(") + name + "))"});
        EXPECT_EQ(texts[0], "false") << name;
        EXPECT_TRUE(hooks.calls.empty()) << name;
        EXPECT_TRUE(last_printed.empty()) << name;
    }
    hooks.calls.clear();
    std::vector<std::string> texts = eval({"tostr(load(5))"});
    EXPECT_EQ(texts[0], "false");
    EXPECT_TRUE(hooks.calls.empty());
}

TEST_F(SysLoad, LoadsABundleCartAndLeavesABreadcrumb)
{
    hooks.load_result = 0;
    set_tab(0, "ok=load('/game', 'back', 'param') after=1");
    start();
    // Set after start, so this path is what the run chain records as the cart to return to.
    snprintf(pstate->cart_path, sizeof pstate->cart_path, "launcher.zb");
    int saves = hooks.cart_data_saves;
    frame();
    // The leading '/' is dropped from the name. The chain keeps 'back' as its label, cart data is
    // saved once, and the parameter is left for the pending run.
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"load_embedded_working_cart game"});
    EXPECT_STREQ(get_run_chain_filename(), "launcher.zb");
    EXPECT_STREQ(get_run_chain_label(), "back");
    EXPECT_EQ(hooks.cart_data_saves, saves + 1);
    EXPECT_STREQ(pstate->pending_param_string, "param");
    EXPECT_EQ(pstate->pending_action, ZORBEL_PENDING_RUN);
    EXPECT_EQ(pstate->load_indicator_frames, 30);
    // the load's charge ends the slice
    EXPECT_EQ(global_int("after", 0), 0);
}

TEST_F(SysLoad, OneCharacterBreadcrumbAndFailure)
{
    // one frame: a loaded cart runs again at the next
    hooks.load_result = 0;
    // Even a one-character breadcrumb loads. With a load_result of 1, load answers false and
    // prints nothing.
    std::vector<std::string> texts = eval({"tostr(load('game', 'x'))"});
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"load_embedded_working_cart game"});
    eval_frames = 2;
    hooks.load_result = 1;
    texts = eval({"tostr(load('game'))"});
    EXPECT_EQ(texts[0], "false");
    EXPECT_TRUE(last_printed.empty());
}

using SysSave = SysApi;

TEST_F(SysSave, NotWhileACartRuns)
{
    // A running cart's save prints a refusal and calls no hook.
    std::vector<printed_line> lines = run_code("save('game')");
    EXPECT_TRUE(has_line(lines, "can not save while running"));
    EXPECT_TRUE(hooks.calls.empty());
}

// With quit_when_stopped set, saves go inside the root, and an existing file is written over only
// on a second save in the same run. A name climbing out of the root, a name too long, or '@clip'
// with a blank label saves nothing there; save() with no name makes a quick save.
TEST_F(SysSave, CommandLineCartsSaveInsideTheRootAndAskBeforeOverwriting)
{
    pstate->quit_when_stopped = 1;
    struct {
        std::string call;
        std::vector<std::string> calls;
        std::vector<printed_line> lines;
    } steps[] = {
        // no key can answer under -x: the question says where the file is and
        // that a second save writes over it
        {"save('game')",
         {"save_working_cart " + path("game.zb"), "update_window_title"},
         {{"saved " + path("game.zb"), ZORBEL_PRINT_TEXT}}},
        {"save('game.zb')",
         {},
         {{"file already exists: " + path("game.zb"), ZORBEL_PRINT_ERROR},
          {"not saved. to overwrite it, save again in this run", ZORBEL_PRINT_HEADING}}},
        {"save('game.zb')",
         {"save_working_cart " + path("game.zb"), "update_window_title"},
         {{"saved " + path("game.zb"), ZORBEL_PRINT_TEXT}}},
        // a save that fails leaves the window's title alone
        {"save('gone/game')", {"save_working_cart " + path("gone/game.zb")}, {}},
        {"save('../../escape')", {}, {}},
        {"save('" + std::string(600, 'n') + "')", {}, {{"filename too long", ZORBEL_PRINT_ERROR}}},
        {"save()", {"quick_save 1"}, {}},
        {"save('@clip')",
         {},
         {{"warning: label is blank", ZORBEL_PRINT_WARNING},
          {"run cart and ctrl-7 to capture", ZORBEL_PRINT_HINT},
          {"failed to save to clipboard", ZORBEL_PRINT_ERROR}}},
    };
    for (const auto &s : steps) {
        hooks.calls.clear();
        std::vector<printed_line> lines = run_code(s.call);
        EXPECT_EQ(hooks.calls, s.calls) << s.call;
        for (const auto &l : s.lines)
            EXPECT_TRUE(has_line(lines, l.text, l.colour)) << s.call << dump(lines);
    }
    EXPECT_FALSE(fs::exists(top + "/escape.zb"));
    // The cart's path becomes the file it was saved to.
    EXPECT_STREQ(pstate->cart_path, path("game.zb").c_str());
}

TEST_F(SysSave, CommandLineCartsSaveTheirMemory)
{
    pstate->quit_when_stopped = 1;
    // save() copies the running memory into pitem[0].cart: sprite pixel 0, 0 in the low nibble of
    // byte 0, and the sfx byte at 0x3200.
    run_code("sset(0, 0, 7) poke(0x3200, 0x2a) save()");
    EXPECT_EQ(zorbel_peek(nullptr, pitem[0].cart, 0) & 0x0f, 7);
    EXPECT_EQ(zorbel_peek(nullptr, pitem[0].cart, ZORBEL_MEM_SFX), 0x2a);
}

TEST_F(SysSave, InfoReportsTheCartsSizes)
{
    std::vector<printed_line> lines;
    set_tab(0, "info()");
    start();
    // A path with no extension is reported with .zb added. The cart's source "info()" is 6
    // characters.
    snprintf(pstate->cart_path, sizeof pstate->cart_path, "%s", path("noext").c_str());
    frame();
    lines = take_printed();
    EXPECT_TRUE(has_line(lines, "file: noext.zb", ZORBEL_PRINT_HEADING)) << dump(lines);
    EXPECT_TRUE(has_line(lines, "chars:          6 / 65535", ZORBEL_PRINT_TEXT)) << dump(lines);
    EXPECT_TRUE(has_line(lines, "compressed:     0 / 15616", ZORBEL_PRINT_TEXT)) << dump(lines);
    bool tokens = false;
    for (const auto &l : lines)
        tokens |= l.text.rfind("tokens:", 0) == 0 && l.text.find("/  8192") != std::string::npos;
    EXPECT_TRUE(tokens) << dump(lines);
}

using SysCstore = SysApi;

TEST_F(SysCstore, FilesOfTheCstoreFolderAndPatchFiles)
{
    eval_frames = 2;
    // A bundle cart's patch file goes by its hash.
    const std::string game_patch = "__0123456789012345678901234567890123456789.zb";
    fclose(fopen((hooks.folder + game_patch).c_str(), "w"));
    std::string f = hooks.folder;
    // Names are resolved inside hooks.folder, and a leading '/' is dropped. game.zb reads through
    // its patch file. Names beginning with '__', names climbing out of the folder, and names that
    // are too long store and reload nothing. A destination of 0x10000 + 5 reaches 5. cstore to
    // game.zb writes the patch file with flags 0 1, and to mine.zb with flags 0 0.
    struct {
        std::string call, result;
        std::vector<std::string> calls;
    } cases[] = {
        {"reload(0, 0, 10, 'data.zb')", "10", {"reload " + f + "data.zb 0 0 10"}},
        {"reload(1, 2, 3, '/data.zb')", "3", {"reload " + f + "data.zb 1 2 3"}},
        {"reload(0, 0, 10, 'game.zb')",
         "10",
         {"reload game.zb patched by " + f + game_patch + " 0 0 10"}},
        {"reload(0, 0, 10, '__game.zb')", "0", {}},
        {"reload(0, 0, 10, '../../root/x.zb')", "0", {}},
        {"reload(0, 0, 10, 'sub/../../x.zb')", "0", {}},
        {"cstore(0, 0, 10, '../x.zb')", "0", {}},
        {"cstore(0, 0, 10, '__x.zb')", "0", {}},
        {"cstore(0, 0, 10, '" + std::string(600, 'n') + "')", "0", {}},
        {"cstore(5, 6, 7, 'game.zb')", "7", {"cstore " + f + game_patch + " 5 6 7 0 1"}},
        {"cstore(5, 6, 7, 'mine.zb')", "7", {"cstore " + f + "mine.zb 5 6 7 0 0"}},
        {"cstore(0x10000 + 5, 6, 7, 'mine.zb')", "7", {"cstore " + f + "mine.zb 5 6 7 0 0"}},
        {"cstore(0, 0, 10)", "0", {}},
    };
    for (const auto &c : cases) {
        hooks.calls.clear();
        std::vector<std::string> texts = eval({"tostr(" + c.call + ")"});
        EXPECT_EQ(texts[0], c.result) << c.call;
        EXPECT_EQ(hooks.calls, c.calls) << c.call;
    }
}

TEST_F(SysCstore, RunningCartsOwnPatchFileAndBundleCartsWithoutOne)
{
    // a whole store spends more than a frame's budget
    eval_frames = 3;
    // The running cart's hash is set before the run.
    auto hash = [] { snprintf(pstate->loaded_cart_hash, 41, "abc"); };
    std::vector<std::string> texts =
        eval({"tostr(cstore())", "tostr(cstore(1, 2, 3, 4))"}, "", hash);
    // cstore() stores the whole 17152 bytes into __abc.zb with flags 1 1, and so does the 3-byte
    // store whose fourth argument is a number and not a name. reload of game.zb, with no patch
    // file of its own here, reads the cart unpatched.
    EXPECT_EQ(texts[0], "17152");
    EXPECT_EQ(texts[1], "3");
    std::string f = hooks.folder;
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"cstore " + f + "__abc.zb 0 0 17152 1 1",
                                                     "cstore " + f + "__abc.zb 1 2 3 1 1"}));
    hooks.calls.clear();
    texts = eval({"tostr(reload(0, 0, 10, 'game.zb'))"});
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"reload game.zb 0 0 10"});
}

// A patch file name that cannot be made (the per-user folder's path too
// long): reload reads the bundle's cart itself, and says it found no patch
// file; cstore stores nothing.
TEST_F(SysCstore, BundleCartWithoutARoomForItsPatchFileName)
{
    eval_frames = 2;
    // The hook gives no patch file name, so reload reads game.zb itself and cstore answers 0.
    zorbel_hook.cart.sandboxed_cstore_filename = [](const char *) -> const char * {
        return nullptr;
    };
    LogCapture log;
    std::vector<std::string> texts =
        eval({"tostr(reload(0, 0, 10, 'game.zb'))", "tostr(cstore(0, 0, 10, 'game.zb'))"});
    EXPECT_EQ(texts, (std::vector<std::string>{"10", "0"}));
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"reload game.zb 0 0 10"});
    EXPECT_NE(log.text().find("sandboxed_cstore file not found: \n"
                              "  --> using internal file: game.zb\n"),
              std::string::npos)
        << log.text();
}

TEST_F(SysCstore, ReloadFromTheLoadedCart)
{
    eval_frames = 2;
    // The cart's byte at 0x3200 is 0x15 (21). The run pokes it to 0, reload() brings back all
    // 17152 bytes, and reload(0x4300, 0x3200, 1) copies that one byte to 0x4300.
    zorbel_poke(nullptr, pitem[0].cart, ZORBEL_MEM_SFX, 0x15);
    std::vector<std::string> texts =
        eval({"tostr(reload())", "tostr(peek(0x3200))", "tostr(reload(0x4300, 0x3200, 1))",
              "tostr(peek(0x4300))"},
             "poke(0x3200, 0)");
    EXPECT_EQ(texts[0], "17152");
    EXPECT_EQ(texts[1], "21");
    EXPECT_EQ(texts[2], "1");
    EXPECT_EQ(texts[3], "21");
}

} // namespace
