#ifndef SAVE_FAULTS_H
#define SAVE_FAULTS_H

// Saves made to fail at each of their steps, and what a failed save leaves:
// the names in a folder, the lines on standard error, and runs as a user
// whom the permissions of files bind (tests here run as root).

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_child.h"
#include "vemo_state.h"
#include "vemo_stream.h"

// The line standard error shows for a failed save.
inline std::string save_failure_line(const std::string &path,
                                     const std::string &reason = "No space left on device")
{
    std::string title = vemo_state.application_title;
    return (title.empty() ? "" : title + ": ") + "could not save " + path + ": " + reason + "\n";
}

// Every name in a folder, hidden ones too ("." and ".." left out).
inline std::set<std::string> names_in(const std::string &folder)
{
    std::set<std::string> names;
    DIR *d = opendir(folder.c_str());
    for (dirent *e = d ? readdir(d) : nullptr; e; e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.insert(e->d_name);
    if (d)
        closedir(d);
    return names;
}

// What one failed run of a save left: which step failed and what standard
// error said.
struct failed_save {
    int step;
    int kind;
    std::string err;
};

// Runs a save with its n-th step failing (creating the new file, a write, the
// close, the rename), for n = 1, 2, ... until a run passes every step. Before
// each failing run comes before(); after it, check(). Then the save runs again
// untouched, so each failure follows a save that worked and is told anew. The
// kinds of step that failed come back; the checks stop at the first step
// whose check fails.
struct save_steps {
    std::function<void()> save;
    std::function<void()> before;
    std::function<void(const failed_save &)> check;
};

inline std::set<int> fail_each_step(const save_steps &s)
{
    std::set<int> kinds;
    for (int n = 1; n < 100000; n++) {
        if (s.before)
            s.before();
        vemo_fault_arm(n);
        testing::internal::CaptureStderr();
        s.save();
        std::string err = testing::internal::GetCapturedStderr();
        int kind = vemo_fault_fired();
        vemo_fault_arm(0);
        if (kind == VEMO_FAULT_NONE)
            break;
        kinds.insert(kind);
        bool had_failure = testing::Test::HasFailure();
        s.check({n, kind, err});
        testing::internal::CaptureStderr();
        s.save();
        testing::internal::GetCapturedStderr();
        if (!had_failure && testing::Test::HasFailure()) {
            ADD_FAILURE() << "at step " << n << " (kind " << kind << ")";
            break;
        }
    }
    return kinds;
}

inline const std::set<int> &every_kind_of_step()
{
    static const std::set<int> all = {VEMO_FAULT_CREATE, VEMO_FAULT_WRITE, VEMO_FAULT_CLOSE,
                                      VEMO_FAULT_RENAME};
    return all;
}

// A full disk: a small file system of its own (a tmpfs of size bytes)
// mounted at folder, which must lie inside the test's own temporary folder,
// and unmounted when this goes. mounted is false where the test may not
// mount one: the test is skipped then.
struct small_disk {
    std::string folder;
    bool mounted = false;
    small_disk(const std::string &where, size_t size) : folder(where)
    {
        mkdir(folder.c_str(), 0755);
        std::string options = "size=" + std::to_string(size);
        mounted =
            mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (mounted)
            chmod(folder.c_str(), 0755);
    }
    ~small_disk()
    {
        if (mounted)
            umount2(folder.c_str(), MNT_DETACH);
    }
    small_disk(const small_disk &) = delete;
    small_disk &operator=(const small_disk &) = delete;
    // Takes what is left with a file of its own, so the next byte written
    // anywhere in it (past the pages a file already has) finds no room.
    void fill() const
    {
        int fd = open((folder + "/~fill").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        static const char block[4096] = {};
        for (size_t size = sizeof block; fd >= 0 && size > 0; size /= 2)
            while (write(fd, block, size) == (ssize_t)size) {
            }
        if (fd >= 0)
            close(fd);
    }
};

// Runs body in a child process that has given up root (as "nobody"), with
// its standard error going to err_path; its exit status, or -1 when it did
// not exit. The child's own checks cannot fail the test: the caller looks at
// what it left behind.
inline int run_unprivileged(const std::function<int()> &body, const std::string &err_path)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        FILE *err = fopen(err_path.c_str(), "w");
        if (!err)
            _exit(100);
        dup2(fileno(err), 2);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(101);
        int status = body();
        fflush(nullptr);
        _exit(status);
    }
    return wait_child(pid).status;
}

#endif
