// What a headless run writes where: standard output carries the console of a
// stopped or exporting machine and a cart's printh lines; complaints about
// the command line go to standard error (and the log), never between them.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "test_child.h"
#include "test_files.h"
#include "zorbel_cart_legacy.h"

using HeadlessOutput = ShellTest;

namespace
{

// The player run in folder with HOME there too, and words after its name.
child_run run_player(const std::string &folder, const std::vector<std::string> &words)
{
    std::vector<std::string> argv = {"env",
                                     "HOME=" + folder,
                                     "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy",
                                     "sh",
                                     "-c",
                                     "cd \"$0\" && exec \"$@\"",
                                     folder,
                                     "timeout",
                                     "120",
                                     ZORBEL_BINARY_DIR "/zorbel_dyn"};
    argv.insert(argv.end(), words.begin(), words.end());
    return run_program(argv);
}

// The text cart of code written to cart and run with -x in folder: a run
// that ended by itself with status 0.
child_run run_code(const std::string &folder, const std::string &cart, const std::string &code)
{
    write_file(cart, text_cart(code));
    child_run run = run_player(folder, {"-x", cart});
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    return run;
}

} // namespace

TEST_F(HeadlessOutput, SwitchComplaintsGoToStandardErrorNotBesideThePrinthLines)
{
    std::string cart = dir_.file("say.zb");
    write_file(cart, "zorbel cartridge // x\nversion 27\n__lua__\nprinth(\"said\")\n");
    struct Case {
        std::vector<std::string> words;
        std::string complaint;
    };
    const Case cases[] = {
        {{"-volume"}, "-volume: a value is missing"},
        {{"-bogus"}, "unknown switch -bogus (ignored)"},
        {{"-volume", "abc"}, "-volume: \"abc\" is not a number; 0 is used"},
        {{"-width", "-foo", "640"},
         "unknown switch -foo (ignored); -width before it takes 640 as its value"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> words = {"-x", cart};
        words.insert(words.end(), c.words.begin(), c.words.end());
        child_run run = run_player(dir_.path(), words);
        SCOPED_TRACE(c.complaint);
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\nsaid\n");
        EXPECT_EQ(run.err, c.complaint + "\n");
        EXPECT_NE(log_text().find(c.complaint), std::string::npos);
    }
}

// The console of an export run is standard output from the moment the run is
// headless, though the machine is not stopped: here the boot's first (empty)
// line and a message of the cart's loading under -x. Without the export they
// stay on the hidden screen, as the machine is booting then.
TEST_F(HeadlessOutput, AnExportRunPrintsItsConsoleOnStandardOutput)
{
    std::string cart = dir_.file("old.zb");
    write_file(cart,
               "zorbel cartridge // x\nversion 4\n__lua__\nprint(\"" LEGACY_API_CART_MARK "\")\n");
    struct Case {
        std::vector<std::string> words;
        std::string out;
    };
    const Case cases[] = {
        {{"-x", cart, "-export", "out"}, "RUNNING: " + cart + "\n\nlegacy: 0.1.1 api injected\n"},
        {{"-export", "out", "-x", cart}, "RUNNING: " + cart + "\n\nlegacy: 0.1.1 api injected\n"},
        {{"-x", cart}, "RUNNING: " + cart + "\n"},
    };
    for (const Case &c : cases) {
        child_run run = run_player(dir_.path(), c.words);
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out) << run.err;
    }
}

namespace
{

// The lines of text without the spaces that begin them (the log's
// indentation).
std::vector<std::string> unindented_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        size_t start = text.find_first_not_of(' ', at);
        lines.push_back(start < end ? text.substr(start, end - start) : "");
        at = end + 1;
    }
    return lines;
}

} // namespace

// The report a stopped cart shows is in log.txt line for line as standard
// output (the screen of a -x run) shows it: a line that begins with '<' or
// '>' keeps it and changes no indentation of the log, and a line longer than
// the log keeps is cut with "..." at the cut.
TEST_F(HeadlessOutput, TheLogHoldsAReportExactlyAsShown)
{
    const std::string head = "zorbel cartridge // x\nversion 27\n__lua__\n";
    struct Case {
        const char *name;
        std::string code, shown;
    };
    const Case cases[] = {
        {"a missing end", "function _update()\n x=1\n", "<eof>"},
        {"an assert opening a level", "assert(false,\">c\")\n", ">c"},
        {"an assert closing a level", "assert(false,\"<b>x\")\n", "<b>x"},
        {"a source line of 1016 characters", "assert(false,\"" + std::string(1000, 'a') + "\")\n",
         std::string(1000, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string cart = dir_.file("report.zb");
        write_file(cart, head + c.code);
        child_run run = run_player(dir_.path(), {"-x", cart});
        ASSERT_TRUE(run.exited) << run.err;
        ASSERT_NE(run.out.find(c.shown), std::string::npos) << run.out;
        std::string log = log_text();
        std::vector<std::string> logged = unindented_lines(log);
        std::vector<std::string> shown = unindented_lines(run.out);
        ASSERT_GT(shown.size(), 2u);
        for (size_t i = 1; i < shown.size(); i++) {
            std::string want = shown[i].size() > 900 ? shown[i].substr(0, 897) + "..." : shown[i];
            EXPECT_NE(std::find(logged.begin(), logged.end(), want), logged.end()) << want << "\n"
                                                                                   << log;
        }
        // the tear-down opens its level at the left margin, as before the run
        EXPECT_NE(log.find("\nvemo_exit\n"), std::string::npos) << log;
    }
}

// A run without a window never waits for a key that cannot come: the pause
// menu a cart asks for does not open there (no key could close it, and the
// cart's frames would stop behind it), so the cart runs on to its end.
TEST_F(HeadlessOutput, APauseAskedForWithoutAWindowOpensNoMenu)
{
    std::string cart = dir_.file("pause.zb");
    write_file(cart, text_cart("f=0\n"
                               "function _update()\n"
                               " f+=1 printh('frame '..f)\n"
                               " if f==3 then extcmd('pause') end\n"
                               " if f==6 then stop() end\n"
                               "end\n"));
    child_run run = run_player(dir_.path(), {"-x", cart});
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.out;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "RUNNING: " + cart + "\nframe 1\nframe 2\nframe 3\nframe 4\nframe 5\nframe 6\n");
}

// Under -x standard output stands for the screen nobody sees: stop's text,
// the output of cd, mkdir and info, and the status line (the label and
// screenshot saved, a failed cstore) reach it as the cart runs.
TEST_F(HeadlessOutput, WhatTheScreenShowsReachesStandardOutput)
{
    // a folder where the file would go: no store can replace it
    std::filesystem::create_directories(dir_.file(".tovandel/zorbel/cstore/bad.zb"));
    struct Case {
        std::string code, out;
    };
    const Case cases[] = {
        {"printh('before') stop('the end') printh('after')", "before\nthe end\n"},
        {"cd() mkdir() cd('nowhere')", "directory: /\nmkdir [name]\ndirectory not found\n"},
        {"extcmd('label') extcmd('screen')", "saved label\nsaved screenshot to desktop\n"},
        {"cstore(0,0,1,'bad.zb') cstore(0,0,1,'bad.zb')", "** failed to cstore\n"},
        {"save('" + std::string(600, 'n') + "')", "filename too long\n"},
        {"info()", "file: shown.zb\ntokens:         2 /  8192\nchars:          6 / 65535\n"
                   "compressed:     6 / 15616\n"},
    };
    std::string cart = dir_.file("shown.zb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        child_run run = run_code(dir_.path(), cart, c.code);
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + c.out) << run.err;
    }
}

// What save asks, refuses and writes under -x is told on standard output,
// with the whole path of the file. No key can answer its question there: an
// existing file is written over only by a second save in the same run.
TEST_F(HeadlessOutput, SaveUnderXTellsWhereAndOverwritesOnlyWhenSavedAgain)
{
    const std::string picture = dir_.path() + "/.tovandel/zorbel/carts/pic.zb.png";
    const std::string blank = "warning: label is blank\nrun cart and ctrl-7 to capture\n";
    const std::string exists = "file already exists: " + picture +
                               "\nnot saved. to overwrite it, save again in this run\n";
    struct Case {
        std::string code, out;
        bool written;
    };
    const Case cases[] = {
        {"save('pic.zb.png')", blank + "saved " + picture + "\n", true},
        {"-- edited\nsave('pic.zb.png')", exists, false},
        {"-- edited again\nsave('pic.zb.png') save('pic.zb.png')",
         exists + blank + "saved " + picture + "\n", true},
    };
    std::string cart = dir_.file("maker.zb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        std::string before = read_file(picture);
        child_run run = run_code(dir_.path(), cart, c.code);
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + c.out) << run.err;
        EXPECT_EQ(read_file(picture) != before, c.written);
    }
}

namespace
{

// The files under folder whose names end with ending.
std::vector<std::string> files_ending(const std::string &folder, const std::string &ending)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().string();
        if (name.size() >= ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            found.push_back(name);
    }
    return found;
}

} // namespace

// A save that wrote nothing is never told as a save: a video asked for with
// nothing recorded (right after rec) says so as ctrl-9 does, and a clipboard
// that took no text (there is no window to own it) is a failed save to the
// clipboard, whose reason is on standard error.
TEST_F(HeadlessOutput, NothingSavedIsNeverToldAsSaved)
{
    struct Case {
        std::string code, out, err;
    };
    const Case cases[] = {
        {"extcmd('rec') extcmd('video')", "no video recorded (rec: ctrl-8)\n", ""},
        {"save('@clip')",
         "warning: label is blank\nrun cart and ctrl-7 to capture\nfailed to save to clipboard\n",
         "zorbel: could not put text on the clipboard: "},
    };
    std::string cart = dir_.file("video.zb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        child_run run = run_code(dir_.path(), cart, c.code);
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + c.out) << run.err;
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.err.empty() ? 0 : 1)
            << run.err;
        EXPECT_EQ(files_ending(dir_.path(), ".gif"), std::vector<std::string>{});
    }
}

// The second save that overwrites under -x is a second save of the same
// file: a refused save of one file lets no save of another overwrite it.
TEST_F(HeadlessOutput, OnlyASecondSaveOfTheSameFileOverwritesIt)
{
    const std::string carts = dir_.path() + "/.tovandel/zorbel/carts/";
    std::filesystem::create_directories(carts);
    auto exists = [&](const char *name) {
        return "file already exists: " + carts + name +
               "\nnot saved. to overwrite it, save again in this run\n";
    };
    auto saved = [&](const char *name) { return "saved " + carts + name + "\n"; };
    struct Case {
        std::string code, out;
        bool a_written, b_written;
    };
    const Case cases[] = {
        {"save('a') save('b')", exists("a.zb") + exists("b.zb"), false, false},
        {"save('a') save('b') save('a')", exists("a.zb") + exists("b.zb") + exists("a.zb"), false,
         false},
        {"save('a') save('b') save('b')", exists("a.zb") + exists("b.zb") + saved("b.zb"), false,
         true},
        {"save('a') save('a.zb')", exists("a.zb") + saved("a.zb"), true, false},
    };
    std::string cart = dir_.file("maker.zb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        write_file(carts + "a.zb", "kept a");
        write_file(carts + "b.zb", "kept b");
        child_run run = run_code(dir_.path(), cart, c.code);
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + c.out) << run.err;
        EXPECT_EQ(read_file(carts + "a.zb") != "kept a", c.a_written);
        EXPECT_EQ(read_file(carts + "b.zb") != "kept b", c.b_written);
    }
}

// Under -x standard output carries the cart's lines and the replies to what
// it asked, each once and with no empty line: the quick save's whole path;
// the player's own notices (a devkit the cart turned on) go to standard
// error and the log.
TEST_F(HeadlessOutput, TheCartsLinesAloneWithTheRepliesOnce)
{
    struct Case {
        std::string code, out, err;
    };
    const std::string cart = dir_.file("lines.zb");
    const Case cases[] = {
        {"printh('a') save() printh('b')", "a\nsaved " + cart + "\nb\n", ""},
        {"poke(0x5f2d,1) f=0 function _update() f+=1 printh('frame '..f) x=stat(30) "
         "if f==3 then stop() end end",
         "frame 1\nframe 2\nframe 3\n", "zorbel: devkit keyboard enabled\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        child_run run = run_code(dir_.path(), cart, c.code);
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + c.out) << run.err;
        EXPECT_EQ(run.err, c.err);
        if (!c.err.empty()) {
            EXPECT_NE(log_text().find(c.err.substr(8)), std::string::npos) << log_text();
        }
    }
}
