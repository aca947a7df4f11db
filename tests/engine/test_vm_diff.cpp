/*
** Differential runs against the stock interpreter ("lua5.2"): programs whose
** numbers stay exact in 16.16 (closures, varargs, metatables, coroutines,
** goto, strings) record the same values in both.
*/
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_vm_support.h"

namespace
{

/* gives the stock interpreter the natives the programs use, recording as rec() does */
const char *const stock_prelude = R"(
local function describe(v)
  local t = type(v)
  if t == 'number' then return string.format('n:%d', math.floor(v * 65536 + 0.5))
  elseif t == 'string' then return 's:' .. v
  elseif t == 'boolean' then return v and 'b:1' or 'b:0'
  elseif t == 'nil' then return 'nil'
  else return t end
end
rec = function(...) for i = 1, select('#', ...) do io.write(describe((select(i, ...))), '\n') end end
setmt = setmetatable
cocreate = coroutine.create
coresume = coroutine.resume
yield = coroutine.yield
)";

std::vector<std::pair<std::string, std::string>> programs()
{
    std::string dir = std::string(ZORBEL_SOURCE_DIR) + "/tests/engine/data/vm";
    std::vector<std::pair<std::string, std::string>> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".lua") == 0) {
            std::ifstream f(dir + "/" + n, std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            out.push_back({n, ss.str()});
        }
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

/* the lines the stock interpreter prints for src, or false when it cannot run */
bool stock_run(const std::string &src, std::vector<std::string> *lines)
{
    if (system("lua5.2 -v > /dev/null 2>&1") != 0)
        return false;
    std::string path = std::string(ZORBEL_BINARY_DIR) + "/vm_diff_program.lua";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::string text = std::string(stock_prelude) + src;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    FILE *p = popen(("lua5.2 '" + path + "' 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    remove(path.c_str());
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines->push_back(line);
    return true;
}

class VmDiff : public VmTest
{
};

TEST_F(VmDiff, SameValuesAsTheStockInterpreter)
{
    std::vector<std::pair<std::string, std::string>> progs = programs();
    ASSERT_GE(progs.size(), 10u);
    set_global("coresume", global("coresume_raw"));
    for (const auto &prog : progs) {
        SCOPED_TRACE(prog.first);
        std::vector<std::string> want;
        if (!stock_run(prog.second, &want))
            GTEST_SKIP() << "lua5.2 is not installed (scripts/deps.sh installs it)";
        ASSERT_FALSE(want.empty());
        zbt_recorded.clear();
        EXPECT_EQ(run(prog.second), "");
        EXPECT_EQ(zbt_recorded, want);
    }
}

/* the same programs under small slice budgets, their coroutines resumed
   through the wrapper, record what one uninterrupted run records */
TEST_F(VmDiff, SameValuesWhenSliced)
{
    for (const auto &prog : programs()) {
        SCOPED_TRACE(prog.first);
        std::string src = std::string(zbt_coresume_wrapper) + prog.second;
        int64_t whole, total;
        int slices;
        std::string want = run_sliced(src, INT32_MAX, &whole, &slices);
        ASSERT_EQ(want.rfind("status", 0), std::string::npos) << want;
        for (int32_t k : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377}) {
            ASSERT_EQ(run_sliced(src, k, &total, &slices), want) << "slice budget " << k;
            ASSERT_GE(total, whole);
        }
    }
}

} // namespace
