/*
** Differential runs against the stock interpreter ("lua5.2"): programs whose
** numbers stay exact in 16.16 (closures, varargs, metatables, coroutines,
** goto, strings) record the same values in both.
*/
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_child.h"
#include "test_files.h"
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
    for (const std::string &name : file_names(dir, ".lua"))
        out.push_back({name, read_file(dir + "/" + name)});
    return out;
}

/* the lines the stock interpreter prints for src, or false when it cannot run */
bool stock_run(const std::string &src, std::vector<std::string> *lines)
{
    if (run_program({"lua5.2", "-v"}).status != 0)
        return false;
    TempFile program(std::string(stock_prelude) + src);
    child_run stock = run_program({"lua5.2", program.path()});
    std::istringstream in(stock.out + stock.err);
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
