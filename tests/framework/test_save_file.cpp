/*
 * Tests of saving through a separate new file that replaces the target only when the save is ended
 * with success, run in the fixture's folder `dir_`. They check the new file's name while it is
 * written, the modes it keeps or takes, refusal of read-only targets, and that an injected failure
 * at any step leaves the old file and no leftovers. They also check how save failures are
 * reported, the file-size-limit signal, and who owns what is made in another user's folder. Each
 * test restores the umask, limits, signal handlers and config it changes.
 */
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "framework_run.h"
#include "save_faults.h"
#include "vemo_config.h"
#include "vemo_path.h"
#include "vemo_pod.h"
#include "vemo_podfile.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"

namespace
{

// Keeps the setuid, setgid and sticky bits as well as the permissions, and gives -1 when stat
// fails, so a missing file is never mistaken for mode 0.
int mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

// What the cart listing, the browser and the loaders go by.
bool could_pass_for_a_cart(const std::string &name)
{
    // A name is safe only when all three tests fail: it starts with '.', and has no ".zb", ".png",
    // ".lua" or ".bin" anywhere. For example ".game.zb~" is not listed because of the '~' but is
    // still loadable, while ".tmp1" fails all three.
    bool listed = name.find(".zb") != std::string::npos && name.find('~') == std::string::npos;
    bool shown = name[0] != '.';
    bool loadable =
        name.find(".zb") != std::string::npos || name.find(".png") != std::string::npos ||
        name.find(".lua") != std::string::npos || name.find(".bin") != std::string::npos;
    return listed || shown || loadable;
}

using SaveFile = FrameworkRun;

TEST_F(SaveFile, NewFileIsHiddenAndPassesForNoCart)
{
    const char *targets[] = {"game.zb",  "zbgame.zb.png", "config.txt",
                             "tool.lua", "bin.bin",       "noext"};
    for (const char *target : targets) {
        SCOPED_TRACE(target);
        std::string path = dir_.file(target);
        write_file(path, "old");
        // The folder's names before the save, compared with the names during it and after it.
        const std::set<std::string> before = names_in(dir_.path());

        vemo_save_file save;
        ASSERT_EQ(vemo_begin_save(&save, path.c_str()), 0);
        vemo_fwrite("new", 1, 3, save.stream);
        // Where the file system makes files with no name, the new file has
        // none while it is written, and the hidden name it is renamed from
        // comes only once it is whole.
        std::set<std::string> during = names_in(dir_.path());
        // With an unnamed file the folder must look unchanged; the base name of `save.temp` (the
        // path less the folder and its '/') is added so the checks below still judge the hidden
        // name.
        if (save.unnamed) {
            EXPECT_EQ(during, before);
            during.insert(std::string(save.temp).substr(dir_.path().size() + 1));
        }
        // Exactly one name is added, and it must not look like a cart to any of the three readers.
        ASSERT_EQ(during.size(), before.size() + 1);
        for (const std::string &name : during)
            if (!before.count(name)) {
                EXPECT_FALSE(could_pass_for_a_cart(name)) << name;
            }
        // Ending with 0 throws the new file away: the result is 1, the folder is as before and the
        // target still holds "old".
        EXPECT_EQ(vemo_end_save(&save, 0), 1);
        EXPECT_EQ(names_in(dir_.path()), before);
        EXPECT_EQ(read_file(path), "old");

        // Ending with 1 puts the new file in the target's place with no other name left behind.
        ASSERT_EQ(vemo_begin_save(&save, path.c_str()), 0);
        vemo_fwrite("new", 1, 3, save.stream);
        EXPECT_EQ(vemo_end_save(&save, 1), 0);
        EXPECT_EQ(names_in(dir_.path()), before);
        EXPECT_EQ(read_file(path), "new");
    }
}

TEST_F(SaveFile, KeepsTheTargetsPermissions)
{
    struct Case {
        int old_mode; // -1: no file yet
        mode_t mask;
        int mode;
    };
    // An existing file keeps its own mode whatever the umask; a new one gets 0666 less the mask,
    // so 022 gives 0644 and 077 gives 0600.
    const Case cases[] = {
        {0600, 022, 0600}, {0755, 022, 0755}, {0640, 077, 0640}, {-1, 022, 0644}, {-1, 077, 0600},
    };
    // umask returns the mask it replaces, which is put back once every case has run.
    mode_t saved = umask(022);
    int n = 0;
    for (const Case &c : cases) {
        std::string path = dir_.file("f" + std::to_string(n++));
        if (c.old_mode >= 0) {
            write_file(path, "old");
            chmod(path.c_str(), (mode_t)c.old_mode);
        }
        umask(c.mask);
        EXPECT_EQ(vemo_save_whole_file(path.c_str(), "new", 3), 0);
        EXPECT_EQ(mode_of(path), c.mode) << c.old_mode << " " << c.mask;
    }
    umask(saved);
}

// A file the user made read-only stays as it is even where its folder would
// let it be replaced; its writable neighbour is saved.
TEST_F(SaveFile, ReadOnlyTargetIsLeftAlone)
{
    std::string locked = dir_.file("locked.txt"), open = dir_.file("open.txt");
    write_file(locked, "old");
    write_file(open, "old");
    chmod(locked.c_str(), 0444);
    chmod(open.c_str(), 0666);
    // The folder is open to all, so only the file's own 0444 mode can stop it being replaced.
    chmod(dir_.path().c_str(), 0777);
    std::string err = dir_.file("err.txt");
    int status = run_unprivileged(
        [&] {
            int refused = vemo_save_whole_file(locked.c_str(), "new", 3);
            int told = vemo_report_save_failure(locked.c_str(), nullptr);
            int saved = vemo_save_whole_file(open.c_str(), "new", 3) == 0;
            // Packs the three outcomes into decimal digits, so 111 means the locked save failed,
            // its failure was told, and the open save worked.
            return refused * 100 + told * 10 + saved;
        },
        err);
    EXPECT_EQ(status, 111);
    EXPECT_EQ(read_file(locked), "old");
    EXPECT_EQ(mode_of(locked), 0444);
    EXPECT_EQ(read_file(open), "new");
    // Neither save left any name beside the two files and the error output.
    EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"locked.txt", "open.txt", "err.txt"}));
    EXPECT_EQ(read_file(err), "zorbel: could not save " + locked + ": Permission denied\n");
}

TEST_F(SaveFile, EveryStepCanFailAndLeavesTheOldFile)
{
    std::string path = dir_.file("data.txt");
    int result = 0;
    // fail_each_step runs the save once per step with that step failed, preparing the old file
    // first and checking after each failure; the kinds it returns must cover every kind of step.
    std::set<int> kinds = fail_each_step({
        [&] { result = vemo_save_whole_file(path.c_str(), "new", 3); },
        [&] { write_file(path, "old"); },
        [&](const failed_save &f) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(read_file(path), "old");
            EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"data.txt"});
            // the helper keeps the reason for its caller's report
            testing::internal::CaptureStderr();
            vemo_report_save_failure(path.c_str(), nullptr);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "zorbel: could not save " + path + ": No space left on device\n");
            EXPECT_EQ(f.err, "") << "the helper itself prints nothing";
        },
    });
    EXPECT_EQ(kinds, every_kind_of_step());
    // These checks on the last run show a save that worked and wrote the new content.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_file(path), "new");
}

// The framework's other writers save through the same steps: a failure at
// any of them keeps the old file, leaves nothing beside it, and is said in
// the result.
TEST_F(SaveFile, EveryWriterKeepsTheOldFileWhenAStepFails)
{
    write_file(dir_.file("source.bin"), std::string(100000, 's'));
    vemo_pod *pod = vemo_create_pod(0);
    vemo_pod *set[VEMO_POD_SET_SIZE];
    // The pod sits in slot 3 of the set; the slot is cleared before the pod is destroyed so the
    // set no longer points at it.
    cpod_set_init(set);
    set[3] = pod;
    struct Writer {
        const char *name;
        std::function<int(const char *)> write;
    };
    const Writer writers[] = {
        {"a pod", [&](const char *path) { return vemo_save_pod(path, pod); }},
        {"a set of pods", [&](const char *path) { return vemo_save_pod_set(path, set); }},
        {"a copy",
         [&](const char *path) { return vemo_copy_file(dir_.file("source.bin").c_str(), path); }},
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        const std::string path = dir_.file("target");
        std::set<std::string> names;
        int result = 0;
        std::set<int> kinds = fail_each_step({
            [&] { result = w.write(path.c_str()); },
            [&] {
                // The old file is rewritten before each run and the folder's names are taken then,
                // so any name a failed run left behind shows up in the check.
                write_file(path, "old");
                names = names_in(dir_.path());
            },
            [&](const failed_save &) {
                EXPECT_NE(result, 0);
                EXPECT_EQ(read_file(path), "old");
                EXPECT_EQ(names_in(dir_.path()), names);
            },
        });
        EXPECT_EQ(kinds, every_kind_of_step());
        EXPECT_EQ(result, 0);
        // The run after the failures replaced the old content.
        EXPECT_NE(read_file(path), "old");
    }
    set[3] = nullptr;
    vemo_destroy_pod(pod);
}

TEST_F(SaveFile, FailuresAreToldOnceUntilASaveWorks)
{
    std::string a = dir_.file("a.txt"), missing = dir_.file("no/such/b.txt");
    struct Step {
        const char *what;
        std::string path;
        const char *reason;
        bool save_first; // a save that works comes first
        int told;
        std::string line;
    };
    // The rows run in order and each depends on the ones before: a failure already told for the
    // same path and reason is not told again, a new reason is, and a save that works in between
    // lets it be told once more.
    const Step steps[] = {
        {"first", a, "disk on fire", false, 1, "could not save " + a + ": disk on fire"},
        {"the same again", a, "disk on fire", false, 0, ""},
        {"another reason", a, "full", false, 1, "could not save " + a + ": full"},
        {"that again", a, "full", false, 0, ""},
        {"after a save that worked", a, "full", true, 1, "could not save " + a + ": full"},
        {"the helper's reason", missing, nullptr, false, 1,
         "could not save " + missing + ": No such file or directory"},
        {"no reason known", a, nullptr, false, 1, "could not save " + a + ": not written"},
    };
    // Fails because the folder does not exist; the report for this path with no reason given uses
    // the reason the save kept.
    EXPECT_EQ(vemo_save_whole_file(missing.c_str(), "x", 1), 1);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.save_first) {
            ASSERT_EQ(vemo_save_whole_file(dir_.file("c.txt").c_str(), "x", 1), 0);
        }
        // The log gets the same line as stderr, without the "zorbel: " prefix.
        LogCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(vemo_report_save_failure(s.path.c_str(), s.reason), s.told);
        std::string err = testing::internal::GetCapturedStderr();
        if (s.told) {
            EXPECT_EQ(err, "zorbel: " + s.line + "\n");
            EXPECT_EQ(log.text(), s.line + "\n");
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(log.text(), "");
        }
    }
}

// Past the file-size limit a write fails like any other once the framework
// has started, instead of the signal ending the program.
TEST_F(SaveFile, WritePastTheFileSizeLimitIsAnOrdinaryFailure)
{
    struct sigaction old_action;
    // The handler in place is kept so it can be put back at the end; the default is set so only
    // vemo_init can make it ignored.
    sigaction(SIGXFSZ, nullptr, &old_action);
    signal(SIGXFSZ, SIG_DFL);
    vemo_init();
    struct sigaction now;
    sigaction(SIGXFSZ, nullptr, &now);
    ASSERT_EQ(now.sa_handler, SIG_IGN);

    std::string path = dir_.file("big.bin");
    write_file(path, "old");
    std::string big(20000, 'x');
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered, to 4096 bytes, well under the 20000-byte write; the hard
    // limit stays so the saved limits can be restored.
    struct rlimit small = {4096, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    int result = vemo_save_whole_file(path.c_str(), big.data(), big.size());
    // Limits and handler are restored before any check, so a failing check cannot leave the
    // process limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old_action, nullptr);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(names_in(dir_.path()).count("big.bin"), 1u);
    // No temporary name containing '~' is left behind after the failed write.
    for (const std::string &name : names_in(dir_.path()))
        EXPECT_EQ(name.find('~'), std::string::npos) << name;
    testing::internal::CaptureStderr();
    vemo_report_save_failure(path.c_str(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zorbel: could not save " + path + ": File too large\n");
}

} // namespace

// Each way the program makes something new, run as root in a folder another
// user owns: the file or folder made takes that folder's owner and group,
// so that user's own runs may still write it. Folders made inside new
// folders follow, down to the desktop folder whose parents were missing.
TEST_F(SaveFile, WhatIsMadeInAnotherUsersFolderIsTheirs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    // the user's folder is one they may reach
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    const std::string theirs = dir_.file("theirs");
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    // The folder is given to uid and gid 65534, which are what every made path must carry.
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    // The desktop setting is changed by one maker and put back after the loop.
    const std::string saved_desktop = cconfig.desktop_path;
    struct Maker {
        const char *what;
        std::string made;
        std::function<bool()> make;
    };
    const Maker makers[] = {
        {"a folder", theirs + "/folder",
         [&] { return vemo_mkdir((theirs + "/folder").c_str()) == 0; }},
        {"a saved file", theirs + "/saved",
         [&] { return vemo_save_whole_file((theirs + "/saved").c_str(), "new", 3) == 0; }},
        {"a claimed name", theirs + "/claimed",
         [&] { return vemo_claim_file_name((theirs + "/claimed").c_str()) == 0; }},
        {"a file opened to add to", theirs + "/added",
         [&] {
             FILE *f = vemo_open_file((theirs + "/added").c_str(), "a");
             return f && fclose(f) == 0;
         }},
        {"a picture of a numbered series", theirs + "/pic_0",
         [&] {
             vemo_save_file save;
             // Builds the nth candidate name inside the folder passed as data.
             auto name = [](int n, char *path, void *data) {
                 snprintf(path, VEMO_PATH_SIZE, "%s/pic_%d", (const char *)data, n);
                 return 0;
             };
             if (vemo_begin_save_new(&save, name, (void *)theirs.c_str(), 10))
                 return false;
             // The save is ended as a success only when the whole byte was written.
             return vemo_end_save(&save, vemo_fwrite_whole("p", 1, save.stream) == 0) == 0;
         }},
        {"the desktop and its parents", theirs + "/a/b/desk",
         [&] {
             // Every folder from a down to desk is missing, so making the desktop path must make
             // each of them.
             snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s/a/b/desk/",
                      theirs.c_str());
             char out[VEMO_PATH_SIZE];
             return vemo_prefix_with_desktop_path("x.png", out) == 0;
         }},
    };
    for (const Maker &m : makers) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(m.make());
        // Walks up from the made path to the user's folder, so each parent made along the way is
        // checked too; lstat checks each entry itself without following links.
        for (std::string p = m.made; p != theirs; p = p.substr(0, p.rfind('/'))) {
            struct stat st;
            ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
            EXPECT_EQ(st.st_uid, 65534u) << p;
            EXPECT_EQ(st.st_gid, 65534u) << p;
        }
    }
    snprintf(cconfig.desktop_path, sizeof cconfig.desktop_path, "%s", saved_desktop.c_str());
    // what root makes in its own folder stays root's
    ASSERT_EQ(vemo_save_whole_file(dir_.file("mine").c_str(), "new", 3), 0);
    struct stat st;
    ASSERT_EQ(stat(dir_.file("mine").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}
