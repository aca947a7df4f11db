/*
** The engine runner end to end: every corpus program prints on zvm what it
** prints on the stock interpreter (lua5.2, with a prelude giving it the
** console's names), also when small slice budgets interrupt it everywhere;
** errors go to standard error with exit status 1.
*/
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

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
    return std::string(ZORBEL_BINARY_DIR) + "/zvm";
}

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct Proc {
    int status = -1;
    std::string out;
    std::string err;
};

/* runs argv with standard output and error captured */
Proc run(const std::vector<std::string> &argv)
{
    char out_name[] = "/tmp/zvm_test_outXXXXXX";
    char err_name[] = "/tmp/zvm_test_errXXXXXX";
    int out_fd = mkstemp(out_name);
    int err_fd = mkstemp(err_name);
    Proc r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(out_fd);
    close(err_fd);
    r.out = slurp(out_name);
    r.err = slurp(err_name);
    unlink(out_name);
    unlink(err_name);
    return r;
}

bool have_stock()
{
    return run({"lua5.2", "-e", "os.exit(0)"}).status == 0;
}

bool have_zvm()
{
    return access(zvm_path().c_str(), X_OK) == 0;
}

std::vector<std::string> corpus()
{
    std::string dir = source_dir() + "/tests/engine/corpus";
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".lua") == 0)
                out.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

/* a script in a temporary file, removed with the object */
struct Script {
    std::string path;
    explicit Script(const std::string &text)
    {
        char name[] = "/tmp/zvm_scriptXXXXXX";
        int fd = mkstemp(name);
        path = name;
        if (write(fd, text.data(), text.size()) != (ssize_t)text.size())
            path.clear();
        close(fd);
    }
    ~Script()
    {
        unlink(path.c_str());
    }
};

TEST(Differential, CorpusPrintsWhatTheStockInterpreterPrints)
{
    if (!have_zvm())
        GTEST_SKIP() << "zvm is not built beside the tests: " << zvm_path();
    if (!have_stock())
        GTEST_SKIP() << "lua5.2 is not installed: the differential runs are skipped";
    auto programs = corpus();
    ASSERT_GE(programs.size(), 8u);
    for (const std::string &p : programs) {
        Proc stock = run({"lua5.2", "-e", stock_prelude, p});
        ASSERT_EQ(stock.status, 0) << p << ": " << stock.err;
        ASSERT_FALSE(stock.out.empty()) << p;
        Proc ours = run({zvm_path(), p});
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
        Proc whole = run({zvm_path(), p});
        ASSERT_EQ(whole.status, 0) << p << ": " << whole.err;
        for (const char *slice : {"1", "9", "200"}) {
            Proc sliced = run({zvm_path(), "--slice", slice, p});
            EXPECT_EQ(sliced.status, 0) << p << " --slice " << slice << ": " << sliced.err;
            EXPECT_EQ(sliced.out, whole.out) << p << " --slice " << slice;
        }
    }
}

TEST(Zvm, ErrorsAndUsage)
{
    if (!have_zvm())
        GTEST_SKIP() << "zvm is not built beside the tests: " << zvm_path();
    Script runtime_error("printh('before')\nlocal t = nil\nprinth(t.x)\nprinth('after')\n");
    Script syntax_error("printh('a')\nlocal = 3\n");
    Script argument_error("printh(sub())\n");
    Script top_yield("yield(1)\n");
    Script genuine_yield("local co = cocreate(function() for i = 1, 3 do yield(i) end end)\n"
                         "local s = ''\nfor i = 1, 3 do local _, v = coresume(co) s = s .. v end\n"
                         "printh(s)\n");
    struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{runtime_error.path}, 1, "before\n", "attempt to index local 't' (a nil value)\n"},
        {{"--slice", "3", runtime_error.path},
         1,
         "before\n",
         "attempt to index local 't' (a nil value)\n"},
        {{syntax_error.path}, 1, "", syntax_error.path + ":2: <name> expected near '='\n"},
        {{argument_error.path},
         1,
         "",
         argument_error.path + ":1: bad argument #1 to 'sub' (string expected, got no value)\n"},
        {{top_yield.path}, 1, "", "attempt to yield from outside a coroutine\n"},
        {{"--slice", "2", genuine_yield.path}, 0, "123\n", ""},
        {{"/nonexistent/x.lua"}, 1, "", "zvm: cannot open /nonexistent/x.lua\n"},
        {{"--slice", "0", genuine_yield.path},
         1,
         "",
         "zvm: bad slice '0' (1 to 1073741824 cycles)\n"},
        {{"--slice", "x", genuine_yield.path},
         1,
         "",
         "zvm: bad slice 'x' (1 to 1073741824 cycles)\n"},
        {{"--slice"}, 1, "", "usage: zvm [--slice N] FILE.lua\n"},
        {{}, 1, "", "usage: zvm [--slice N] FILE.lua\n"},
        {{"--fast", genuine_yield.path}, 1, "", "usage: zvm [--slice N] FILE.lua\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {zvm_path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Proc r = run(argv);
        std::string what = c.args.empty() ? "(no arguments)" : c.args.back();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
    }
}

} // namespace
