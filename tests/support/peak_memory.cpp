// zb_peak_memory FILE PROGRAM [ARG...]: runs PROGRAM and writes the peak
// resident memory of it and everything it waited for, in KiB, to FILE; exits
// as PROGRAM did (128 + the signal when one ended it).
//
// A test cannot measure this from its own children: a forked child starts
// with the test's own pages counted in its peak, which in a test program that
// has run for a while is already more than the program under test uses. This
// small program starts small, so its children do too.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: zb_peak_memory FILE PROGRAM [ARG...]\n");
        return 2;
    }
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            perror("waitpid");
            return 2;
        }
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    FILE *f = fopen(argv[1], "w");
    if (!f || fprintf(f, "%ld\n", usage.ru_maxrss) < 0 || fclose(f) != 0) {
        perror(argv[1]);
        return 2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
