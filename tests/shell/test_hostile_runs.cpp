// The real player run as a child process against what a hostile or unlucky
// user can hand it: it never waits for ever, never dies by a signal and
// never loses a save. Each run is killed after a minute, so that a run that
// hangs fails its test instead of holding up the others.
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "player_child.h"
#include "shell_fixture.h"
#include "test_child.h"
#include "test_files.h"
#include "vemo_path.h"

using PlayerRun = ShellTest;

namespace
{

bool is_regular(const std::string &path, mode_t *mode = nullptr)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (mode)
        *mode = st.st_mode & 0777;
    return true;
}

} // namespace

// A cart path that names a FIFO, a device or a pipe is refused at once for
// what it is; it is never opened to wait for a writer or read without end.
TEST_F(PlayerRun, CartPathsThatAreNotRegularFilesAreRefused)
{
    std::string cart = dir_.file("c.zb");
    write_file(cart, text_cart("printh('ran')"));
    std::string fifo = dir_.file("fifo.zb");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string script, name;
    };
    const Case cases[] = {
        {"exec \"$0\" -x \"$1\"", fifo},
        {"exec \"$0\" -x /dev/zero", "/dev/zero"},
        // the name of the pipe is the shell's: only its start is known
        {"exec \"$0\" -x <(cat \"$1\")", "/dev/fd/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        child_run run = run_player_script(dir_.path(), c.script, {c.name == fifo ? fifo : cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.rfind("RUNNING: " + c.name, 0), 0u) << run.out;
        EXPECT_NE(run.out.find("could not load " + c.name), std::string::npos) << run.out;
        size_t told = run.err.find("could not load " + c.name);
        ASSERT_NE(told, std::string::npos) << run.err;
        EXPECT_NE(run.err.find(": not a regular file\n", told), std::string::npos) << run.err;
    }
}

// The files the player reads and writes beside the cart (its settings, the
// controller mappings, cart data, a cstore target, a printh log) put there
// as FIFOs with no writer: the run goes on and ends, and the settings'
// FIFO is still a FIFO: a save never replaces one with a file.
TEST_F(PlayerRun, OwnFilesThatAreFifosNeverHoldTheRun)
{
    const std::string user = user_dir();
    for (const char *folder : {"", "cdata", "cstore", "carts"})
        ASSERT_EQ(std::system(("mkdir -p '" + user + folder + "'").c_str()), 0);
    const std::string fifos[] = {user + "config.txt", user + "sdl_controllers.txt",
                                 user + "cdata/fifo.zbd.txt", user + "cstore/target.zb",
                                 user + "carts/log.zbl"};
    for (const std::string &f : fifos)
        ASSERT_EQ(mkfifo(f.c_str(), 0600), 0) << f;
    // each cart ends at its first error: one file each
    struct Case {
        std::string code, told;
    };
    const Case cases[] = {
        {"cstore(0, 0, 16, 'target.zb') printh('stored')", "stored\n"},
        {"printh('a', 'log')", "printh: could not open log file"},
        {"cartdata('fifo')", "could not read cart data"},
    };
    std::string cart = dir_.file("c.zb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        write_file(cart, text_cart(c.code));
        child_run run = run_player_script(dir_.path(), "exec \"$0\" -x \"$1\"", {cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_NE((run.out + run.err).find(c.told), std::string::npos) << run.out << run.err;
    }
    struct stat st;
    ASSERT_EQ(lstat((user + "config.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_NE(log_text().find("fifo.zbd.txt: not a regular file"), std::string::npos) << log_text();
}

// config.txt made a link to a FIFO and to a device (a node of the test's
// own, with the null device's numbers; as root only): the save at exit is
// refused and told, and the node stays what it was, for every other program
// that uses it.
TEST_F(PlayerRun, SavesNeverReplaceTheSpecialFileALinkLeadsTo)
{
    const std::string file = user_dir() + "config.txt";
    ASSERT_EQ(std::system(("mkdir -p '" + user_dir() + "'").c_str()), 0);
    std::string cart = dir_.file("c.zb");
    write_file(cart, text_cart("printh('ran')"));
    struct Node {
        const char *what;
        std::function<int(const std::string &)> make;
        mode_t kind;
    };
    const Node nodes[] = {
        {"a FIFO", [](const std::string &n) { return mkfifo(n.c_str(), 0644); }, S_IFIFO},
        {"a device",
         [](const std::string &n) { return mknod(n.c_str(), S_IFCHR | 0666, makedev(1, 3)); },
         S_IFCHR},
    };
    for (const Node &node : nodes) {
        SCOPED_TRACE(node.what);
        if (node.kind == S_IFCHR && geteuid() != 0)
            continue;
        std::string target = dir_.file("node");
        unlink(target.c_str());
        unlink(file.c_str());
        ASSERT_EQ(node.make(target), 0);
        ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
        child_run run = run_player_script(dir_.path(), "exec \"$0\" -x \"$1\"", {cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_NE(run.out.find("ran\n"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("could not save " + file + ": not a regular file\n"),
                  std::string::npos)
            << run.err;
        struct stat st;
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, node.kind);
        if (node.kind == S_IFCHR) {
            EXPECT_EQ(st.st_rdev, makedev(1, 3));
        }
        unlink(file.c_str());
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "a device node needs root";
}

// A run as root over a user's folder (for the GPIO, or with -home) leaves
// the user's settings and cart data theirs: the user's later runs still save
// them, and a cart's run count goes on counting.
TEST_F(PlayerRun, ARunAsRootLeavesTheUsersFilesTheirs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    const std::string player = copy_player_into(dir_.path());
    ASSERT_NE(player, "");
    ASSERT_EQ(chown(dir_.path().c_str(), 65534, 65534), 0);
    std::string cart = dir_.file("count.zb");
    write_file(cart, text_cart("cartdata('count') dset(0, dget(0) + 1) printh(dget(0))"));
    const std::string as_user =
        "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" -x \"$1\"";
    const std::string as_root = "exec \"$0\" -x \"$1\"";
    int n = 0;
    for (const std::string &script : {as_user, as_root, as_user, as_user}) {
        SCOPED_TRACE(std::to_string(++n) + ": " + script);
        child_run run = run_player_script_with(player, dir_.path(), script, {cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "RUNNING: " + cart + "\n" + std::to_string(n) + "\n");
    }
    for (const std::string &file :
         {user_dir() + "config.txt", user_dir() + "cdata/count.zbd.txt", user_dir() + "log.txt"}) {
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_uid, 65534u) << file;
        EXPECT_EQ(st.st_gid, 65534u) << file;
    }
}

// Runs as a user and as root over one home, the root run first or between
// the user's: what root makes new there (the per-user tree, a new cart data
// file, a cstore file, a printh file, the desktop and a screenshot) is the
// user's, whose later runs then make and add to such files as well. Each run
// makes every kind anew; the player runs from a copy every user may reach.
TEST_F(PlayerRun, WhatARunAsRootMakesInAUsersHomeIsTheUsers)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    const std::string player = copy_player_into(dir_.path());
    ASSERT_NE(player, "");
    const std::string as_user =
        "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" -x \"$1\"";
    const std::string as_root = "exec \"$0\" -x \"$1\"";
    const std::vector<std::vector<std::string>> orders = {{as_user, as_root, as_user},
                                                          {as_root, as_user}};
    int h = 0;
    for (const std::vector<std::string> &order : orders) {
        const std::string home = dir_.file("home" + std::to_string(++h));
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
        int n = 0;
        for (const std::string &script : order) {
            SCOPED_TRACE("home " + std::to_string(h) + ", run " + std::to_string(++n) + ": " +
                         script);
            const std::string k = std::to_string(n);
            const std::string cart = dir_.file("run" + k + ".zb");
            write_file(cart, text_cart("cartdata('id_" + k + "') dset(0, " + k +
                                       ")\n"
                                       "poke(0x4300, " +
                                       k +
                                       ")\n"
                                       "printh(cstore(0x4300, 0x4300, 1, 'store_" +
                                       k +
                                       ".zb'))\n"
                                       "printh(cstore(0x4300, 0x4301, 1, 'shared.zb'))\n"
                                       "printh('line " +
                                       k +
                                       "', 'shared_log')\n"
                                       "printh('only " +
                                       k + "', 'log_" + k +
                                       "')\n"
                                       "extcmd('screen')\n"
                                       "printh('done')"));
            chmod(cart.c_str(), 0644);
            child_run run = run_player_script_with(player, home, script, {cart});
            ASSERT_TRUE(run.exited) << "signal " << run.signal;
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, "RUNNING: " + cart + "\n1\n1\nsaved screenshot to desktop\ndone\n");
            const std::string user = home + "/.tovandel/zorbel/";
            EXPECT_TRUE(is_regular(user + "cdata/id_" + k + ".zbd.txt"));
            EXPECT_TRUE(is_regular(user + "cstore/store_" + k + ".zb"));
            EXPECT_EQ(read_file(user + "carts/log_" + k + ".zbl"), "only " + k + "\n");
            EXPECT_EQ(file_names(home + "/Desktop", ".png").size(), (size_t)n);
        }
        // nothing under the home is anyone's but the user's
        child_run found = run_program(
            {"find", home, "(", "!", "-uid", "65534", "-o", "!", "-gid", "65534", ")", "-print"});
        EXPECT_EQ(found.out, "");
        std::string lines;
        for (int i = 1; i <= n; i++)
            lines += "line " + std::to_string(i) + "\n";
        EXPECT_EQ(read_file(home + "/.tovandel/zorbel/carts/shared_log.zbl"), lines);
    }
}

// A run as root over a user's home does there only what the user could: a
// link the user planted in the place of the settings, of a cart data file or
// of a printh log leads nowhere else (neither into a folder only root may
// enter, to make a file or to read or replace one), and a settings or cart
// data file the user made read-only stays as it is. Each case plants one
// thing, as the user, in a home of its own; the run as root is refused that
// file, says why, and leaves the root-only folder as it was.
TEST_F(PlayerRun, ARunAsRootOverAUsersHomeHasOnlyThatUsersRights)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    // a folder only root may enter, one for each case
    const std::string vault = dir_.file("vault");
    // cart data with 42 in its first number, should a run read it
    const std::string secret = "002a0000" + std::string(56, '0') + "\n";
    const std::string read_only = "printf 'kept\\n' > \"$1\" && chmod 444 \"$1\"";
    struct Case {
        const char *what;
        const char *file;  // under the per-user folder
        std::string plant; // run as the user, with the file as $1
        std::string code;  // the cart's
        std::string said;  // on standard error or output
    };
    const Case cases[] = {
        {"settings linked to nowhere in the vault", "config.txt",
         "ln -s '" + vault + "/config.txt' \"$1\"", "printh('ran')", ": Permission denied"},
        {"cart data linked to the vault's file", "cdata/linked.zbd.txt",
         "ln -s '" + vault + "/secret' \"$1\"", "cartdata('linked') printh(dget(0)) dset(0, 7)",
         "could not read cart data"},
        {"a log linked to nowhere in the vault", "carts/hlog.zbl",
         "ln -s '" + vault + "/hlog.zbl' \"$1\"", "printh('a', 'hlog') printh('ran')",
         "could not open log file"},
        {"read-only settings", "config.txt", read_only, "printh('ran')", ": Permission denied"},
        {"read-only cart data", "cdata/ro.zbd.txt", read_only, "cartdata('ro') dset(0, 7)",
         ": Permission denied"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        remove_tree(vault);
        ASSERT_EQ(mkdir(vault.c_str(), 0700), 0);
        write_file(vault + "/secret", secret);
        ASSERT_EQ(chmod((vault + "/secret").c_str(), 0600), 0);
        const std::string home = dir_.file("home" + std::to_string(++n));
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
        const std::string user = home + "/.tovandel/zorbel/";
        const std::string file = user + c.file;
        child_run planted =
            run_program({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "bash",
                         "-c", "mkdir -p \"$0/cdata\" \"$0/carts\" && " + c.plant, user, file});
        ASSERT_EQ(planted.status, 0) << planted.err;
        struct stat before;
        ASSERT_EQ(lstat(file.c_str(), &before), 0);
        const std::string cart = dir_.file("c" + std::to_string(n) + ".zb");
        write_file(cart, text_cart(c.code));
        chmod(cart.c_str(), 0644);
        child_run run = run_player_script(home, "exec \"$0\" -x \"$1\"", {cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_NE((run.err + run.out).find(c.said), std::string::npos) << run.err << run.out;
        EXPECT_EQ(run.out.find("42"), std::string::npos) << run.out;
        EXPECT_EQ(run_program({"ls", "-A", vault}).out, "secret\n");
        EXPECT_EQ(read_file(vault + "/secret"), secret);
        struct stat after;
        ASSERT_EQ(lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(read_file(file), "kept\n");
        }
    }
}

// A cart file the user may not read is still a file a save would replace:
// save asks first, and when the second save cannot back it up, the refusal
// says why. The file stays as it was.
TEST_F(PlayerRun, ASaveOverAFileTheUserCannotReadAsksAndSaysWhy)
{
    const bool root = geteuid() == 0;
    const std::string player =
        root ? copy_player_into(dir_.path()) : ZORBEL_BINARY_DIR "/zorbel_dyn";
    ASSERT_NE(player, "");
    const std::string home = dir_.file("home");
    const std::string carts = home + "/.tovandel/zorbel/carts/";
    ASSERT_EQ(std::system(("mkdir -p '" + carts + "'").c_str()), 0);
    const std::string mine = carts + "mine.zb";
    write_file(mine, "older work");
    ASSERT_EQ(chmod(mine.c_str(), 0), 0);
    if (root) {
        ASSERT_EQ(std::system(("chown -R 65534:65534 '" + home + "'").c_str()), 0);
    }
    std::string cart = dir_.file("saver.zb");
    write_file(cart, text_cart("save('mine') save('mine')"));
    chmod(cart.c_str(), 0644);
    const std::string run_as = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    child_run run =
        run_player_script_with(player, home, "exec " + run_as + "\"$0\" -x \"$1\"", {cart});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.out.rfind("RUNNING: " + cart + "\nfile already exists: " + mine +
                                "\nnot saved. to overwrite it, save again in this run\n",
                            0),
              0u)
        << run.out;
    EXPECT_NE(run.err.find("could not save " + mine +
                           ": its backup could not be made (Permission denied)\n"),
              std::string::npos)
        << run.err;
    chmod(mine.c_str(), 0644);
    EXPECT_EQ(read_file(mine), "older work");
}

// A name of 250 characters, which the file system takes, for a cstore file
// and the reload from it.
TEST_F(PlayerRun, ACstoreFileMayHaveALongName)
{
    std::string name = std::string(247, 'n') + ".zb";
    std::string cart = dir_.file("long.zb");
    write_file(cart, text_cart("local name = '" + name +
                               "'\n"
                               "poke(0, 119) cstore(0, 0, 1, name)\n"
                               "poke(0, 0) reload(0, 0, 1, name) printh(peek(0))"));
    child_run run = run_player_script(dir_.path(), "exec \"$0\" -x \"$1\"", {cart});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\n119\n");
    EXPECT_TRUE(is_regular(user_dir() + "cstore/" + name));
}

// -x with standard output into `head -1`, which goes away after one line;
// the player's own exit status (as the shell saw it) into *status.
static child_run run_into_a_closed_pipe(const TempDir &dir, const std::string &cart,
                                        std::string *status)
{
    std::string file = dir.file("status");
    child_run run = run_player_script(dir.path(),
                                      "\"$0\" -x \"$1\" | head -1 >/dev/null; "
                                      "echo \"${PIPESTATUS[0]}\" >\"$2\"",
                                      {cart, file});
    *status = read_file(file);
    return run;
}

// -x with standard output into a pipe whose reader goes away at once: the
// failed writes are told once, the cart runs to its end, and the shut-down
// saves its data and the settings; the status is 0.
TEST_F(PlayerRun, AHeadlessRunOutlivesTheReaderOfItsOutput)
{
    std::string cart = dir_.file("pipe.zb");
    // far more than a pipe holds, so that writes meet the closed pipe
    write_file(cart, text_cart("cartdata('pipe_test') dset(0, 42) "
                               "for i = 1, 20000 do printh('line ' .. i) end"));
    std::string status;
    child_run run = run_into_a_closed_pipe(dir_, cart, &status);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(status, "0\n") << run.err;
    EXPECT_NE(read_file(user_dir() + "cdata/pipe_test.zbd.txt").find("002a0000"),
              std::string::npos);
    EXPECT_TRUE(is_regular(config_path()));
    const std::string told = "zorbel: printh: could not write to standard output: Broken pipe\n";
    EXPECT_EQ(run.err, told);
}

// A cart that never ends, its output into a pipe whose reader goes away: the
// run ends there as an INT would (the pipeline would otherwise wait for it
// for ever), with the shut-down saves and status 0.
TEST_F(PlayerRun, AnEndlessHeadlessRunEndsWhenItsReaderHasGone)
{
    std::string cart = dir_.file("endless.zb");
    write_file(cart, text_cart("cartdata('pipe_endless') dset(0, 7) "
                               "function _update() for i = 1, 200 do printh('tick') end end"));
    std::string status;
    child_run run = run_into_a_closed_pipe(dir_, cart, &status);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(status, "0\n") << run.err;
    EXPECT_NE(read_file(user_dir() + "cdata/pipe_endless.zbd.txt").find("00070000"),
              std::string::npos);
    EXPECT_TRUE(is_regular(config_path()));
}

// HUP (the terminal closed) ends a run in a window as TERM does: with the
// shut-down saves and status 0. Headless runs are tested with INT and TERM.
TEST_F(PlayerRun, HangUpEndsAWindowedRunWithTheShutDownSaves)
{
    std::string log = user_dir() + "log.txt";
    // HUP once the start-up has ended (its last line is in the log)
    child_run run =
        run_player_script(dir_.path(),
                          "\"$0\" >/dev/null 2>&1 & pid=$!; "
                          "for i in $(seq 1200); do grep -q 'Current audio driver' \"$1\" "
                          "2>/dev/null && break; sleep 0.05; done; "
                          "kill -HUP $pid; wait $pid",
                          {log});
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << "a clean exit";
    EXPECT_NE(log_text().find("vemo_system_exit"), std::string::npos);
    EXPECT_TRUE(is_regular(config_path()));
}

// Started with standard output (or input, or error) closed, the player does
// not take its log for standard output: what the cart prints goes nowhere,
// not into log.txt.
TEST_F(PlayerRun, ClosedStandardStreamsNeverBecomeTheLog)
{
    std::string cart = dir_.file("quiet.zb");
    write_file(cart, text_cart("for i = 1, 50 do printh('printed by the cart') end"));
    for (const char *closing : {">&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        child_run run =
            run_player_script(dir_.path(), "exec \"$0\" -x \"$1\" " + std::string(closing), {cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        std::string log = log_text();
        EXPECT_NE(log.find("vemo_system_exit"), std::string::npos);
        EXPECT_EQ(log.find("printed by the cart"), std::string::npos);
    }
}

// A desktop folder whose path leaves no room for a file name (it is cut
// short where it is held) saves no screenshot or GIF anywhere else: each is
// refused at once (no search through the numbered names), the reason told
// once.
TEST_F(PlayerRun, ADesktopPathTooLongForAFileNameIsRefused)
{
    std::string desktop = dir_.path();
    while (desktop.size() < 1200)
        desktop += "/a_long_folder_name";
    std::string cart = dir_.file("shots.zb");
    write_file(cart, text_cart("extcmd('rec') n = 0\n"
                               "function _update() n += 1 if n == 3 then\n"
                               "extcmd('screen') extcmd('screen') extcmd('video') extcmd('video')\n"
                               "printh('shot') stop() end end"));
    child_run run =
        run_player_script(dir_.path(), "exec \"$0\" -desktop \"$2\" -x \"$1\"", {cart, desktop});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("shot\n"), std::string::npos) << run.out;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(run.err.substr(at, end - at));
    // the folder refused once at start-up; then the same line for both
    // kinds: the path is told as far as it fits
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0].rfind("zorbel: the desktop folder " + desktop.substr(0, 100), 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("is refused: the path is too long"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("zorbel: could not save ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(": the desktop path is too long"), std::string::npos) << lines[1];
    EXPECT_FALSE(vemo_file_exists(dir_.file("a_long_folder_name").c_str()));
}

// The lowest joystick_index, from config.txt or a switch: the buttons are
// read without overflow (the sanitizers of the test build stop at one).
TEST_F(PlayerRun, AnyJoystickIndexReadsTheButtons)
{
    std::string cart = dir_.file("pad.zb");
    write_file(cart, text_cart("n = 0 function _update() n += 1 "
                               "for p = 0, 7 do for b = 0, 6 do btn(b, p) end end "
                               "if n == 3 then printh('read') stop() end end"));
    struct Case {
        std::string config, script;
    };
    const Case cases[] = {
        {"joystick_index -2147483648\n", "exec \"$0\" -x \"$1\""},
        {"", "exec \"$0\" -joystick -2147483648 -x \"$1\""},
        {"joystick_index 2147483647\n", "exec \"$0\" -x \"$1\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script + " " + c.config);
        remove_tree(dir_.file(".tovandel"));
        if (!c.config.empty())
            write_config(c.config);
        child_run run = run_player_script(dir_.path(), c.script, {cart});
        ASSERT_TRUE(run.exited) << "signal " << run.signal << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("read\n"), std::string::npos) << run.out;
    }
}

// Without a display and without -x the media library would fall back to a
// driver that shows nothing: the player says so and ends. A driver the user
// chose (the dummy one of these tests) is kept, and -x needs no display.
TEST_F(PlayerRun, NoDisplayIsToldAndEndsTheRun)
{
    std::string cart = dir_.file("c.zb");
    write_file(cart, text_cart("printh('ran')"));
    const std::vector<std::string> no_display = {
        "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
    child_run run = run_player_script(dir_.path(), "exec \"$0\"", {}, no_display);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 1);
    // (the media library may say why each driver it tried failed)
    EXPECT_NE(run.err.find("zorbel: no display: set DISPLAY, or use -x to run without a window\n"),
              std::string::npos)
        << run.err;

    run = run_player_script(dir_.path(), "exec \"$0\" -x \"$1\"", {cart}, no_display);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RUNNING: " + cart + "\nran\n");

    // -exec and -export run without a window as -x does
    run = run_player_script(dir_.path(), "exec \"$0\" -exec \"$1\"", {cart}, no_display);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("ran\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("no display"), std::string::npos) << run.err;

    run = run_player_script(dir_.path(), "exec \"$0\" -export \"$1\" \"$2\"",
                            {dir_.file("out.bin"), cart}, no_display);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("no display"), std::string::npos) << run.err;
}

// A window size no window can have, from config.txt or a switch: the run
// goes on in a window of the default size, says so, and does not save the
// size that failed (every later start would fail with it). In a real X
// server: the media library's dummy driver makes every window full screen.
TEST_F(PlayerRun, AWindowSizeThatFailsFallsBackAndIsNotSaved)
{
    if (!have_x_tools())
        GTEST_SKIP() << "Xvfb is not installed";
    struct Case {
        std::string config, words;
    };
    const Case cases[] = {
        {"window_size 2147483647 540\nwindowed 1\n", ""},
        {"windowed 1\n", "-width 2147483647 -height 540"},
    };
    const std::string log = user_dir() + "log.txt";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config + c.words);
        remove_tree(dir_.file(".tovandel"));
        write_config(c.config);
        // TERM once the start-up has ended (its last line is in the log);
        // the player has a timeout of its own, as nothing else would end it.
        // A leak found at the end fails the run (see x11_run_env).
        std::string in_x = "timeout -s KILL 50 env -u SDL_VIDEODRIVER " + x11_run_env + " \"$0\" " +
                           c.words +
                           " & pid=$!; for i in $(seq 800); do grep -q 'Current audio driver' "
                           "\"$1\" 2>/dev/null && break; kill -0 $pid || break; sleep 0.05; done; "
                           "kill -TERM $pid; wait $pid";
        child_run run = run_player_script(
            dir_.path(), "exec xvfb-run -a bash -c \"$2\" \"$0\" \"$1\"", {log, in_x});
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("zorbel: could not create a window of 2147483647x540; the default "
                               "size 640x540 is used for this run\n"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(log_text().find("Current video driver: x11"), std::string::npos);
        EXPECT_NE(read_file(config_path()).find("\nwindow_size 0 0 "), std::string::npos)
            << read_file(config_path());
    }
}
