/*
** The interpreter against the stock one ("lua5.2"): the same workloads from
** bench/vm/ run on the engine (in this process, cycle accounting on) and on
** lua5.2 (a child process, with a prelude mapping the console names). Prints
** each time, their ratio, the geometric mean of the ratios and the engine's
** nanoseconds per virtual cycle. Best of three runs each; no assertion.
**
**   bench_vm [WORKLOAD_DIR]
*/
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zvm_run.h"

static const char *const stock_prelude =
    "cocreate=coroutine.create coresume=coroutine.resume costatus=coroutine.status "
    "yield=coroutine.yield sub=string.sub pack=table.pack unpack=table.unpack "
    "printh=function(s) io.write(tostring(s),'\\n') end";

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

/* seconds lua5.2 takes for path, or a negative number when it cannot run;
   what it prints goes to the file out_path */
static double time_stock(const std::string &path, const char *out_path)
{
    fflush(stdout); /* the child must not inherit unwritten output */
    double t0 = now();
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (freopen(out_path, "w", stdout) == NULL)
            _exit(127);
        execlp("lua5.2", "lua5.2", "-e", stock_prelude, path.c_str(), (char *)NULL);
        _exit(127);
    }
    int status;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return now() - t0;
}

static double time_engine(const std::string &path, const std::string &text, int64_t *cycles,
                          std::string *printed)
{
    char *buf = NULL;
    size_t len = 0;
    FILE *sink = open_memstream(&buf, &len);
    double t0 = now();
    int rc = zvm_run(path.c_str(), text.data(), text.size(), ZVM_NO_SLICE, sink, stderr, cycles);
    double t = now() - t0;
    fclose(sink);
    printed->assign(buf, len);
    free(buf);
    return rc == 0 ? t : -1;
}

static std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : std::string(ZORBEL_SOURCE_DIR) + "/bench/vm";
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".lua") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    if (names.empty()) {
        fprintf(stderr, "bench_vm: no workloads in %s\n", dir.c_str());
        return 1;
    }
    std::sort(names.begin(), names.end());
    printf("%-22s %10s %10s %8s %12s\n", "workload", "engine ms", "lua5.2 ms", "ratio", "ns/cycle");
    double logsum = 0;
    int counted = 0;
    char stock_out[] = "/tmp/bench_vm_XXXXXX";
    int fd = mkstemp(stock_out);
    if (fd < 0) {
        fprintf(stderr, "bench_vm: cannot make a temporary file\n");
        return 1;
    }
    close(fd);
    for (const std::string &n : names) {
        std::string path = dir + "/" + n;
        std::string text = slurp(path);
        double ours = 1e9, theirs = 1e9;
        int64_t cycles = 0;
        std::string printed;
        for (int run = 0; run < 3; run++) {
            double t = time_engine(path, text, &cycles, &printed);
            if (t < 0) {
                ours = -1;
                break;
            }
            ours = std::min(ours, t);
            double s = time_stock(path, stock_out);
            if (s < 0) {
                theirs = -1;
                break;
            }
            theirs = std::min(theirs, s);
        }
        if (ours < 0) {
            printf("%-22s failed on the engine\n", n.c_str());
            continue;
        }
        double nspc = cycles > 0 ? ours * 1e9 / (double)cycles : 0;
        if (theirs < 0) {
            printf("%-22s %10.1f %10s %8s %12.3f\n", n.c_str(), ours * 1e3, "-", "-", nspc);
            continue;
        }
        double ratio = ours / theirs;
        logsum += std::log(ratio);
        counted++;
        /* a workload whose numbers left the 16.16 range would time other work */
        const char *differ = printed == slurp(stock_out) ? "" : "  (outputs differ)";
        printf("%-22s %10.1f %10.1f %8.3f %12.3f%s\n", n.c_str(), ours * 1e3, theirs * 1e3, ratio,
               nspc, differ);
    }
    unlink(stock_out);
    if (counted > 0)
        printf("geometric mean of the ratios: %.3f over %d workloads\n", std::exp(logsum / counted),
               counted);
    else
        printf("lua5.2 not found: no ratios\n");
    return 0;
}
