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
