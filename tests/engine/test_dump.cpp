/*
** Precompiled chunks: every corpus program dumped and loaded back has the
** same prototypes, constants bit for bit, and prints the same; damaged
** chunks are refused with the loader's messages.
*/
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lauxlib.h"
#include "lobject.h"
#include "lstate.h"
#include "lua.h"
#include "lualib.h"
#include "lundump.h"
#include "test_child.h"
#include "test_files.h"
#include "test_lib_support.h"

namespace
{

// Pairs of file name and contents; the name is later used as the "@name" chunk name.
std::vector<std::pair<std::string, std::string>> corpus()
{
    std::string dir = std::string(ZORBEL_SOURCE_DIR) + "/tests/engine/corpus";
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &name : file_names(dir, ".lua"))
        out.push_back({name, read_file(dir + "/" + name)});
    return out;
}

// lua_Writer that appends each block to the std::string passed as ud; returning 0 lets the dump go
// on.
int to_string(lua_State *L, const void *p, size_t sz, void *ud)
{
    (void)L;
    static_cast<std::string *>(ud)->append(static_cast<const char *>(p), sz);
    return 0;
}

/* the chunk of the function on the top */
std::string dump_top(lua_State *L)
{
    std::string out;
    EXPECT_EQ(lua_dump(L, to_string, &out), 0);
    return out;
}

std::string stripped(lua_State *L)
{
    std::string out;
    // Calls luaU_dump on the Proto of the closure on the top with strip set to 1, so debug
    // information is left out.
    luaU_dump(L, clLvalue(L->top - 1)->p, to_string, &out, 1);
    return out;
}

/* loads chunk; "" or the error message, with the function or message left on the top */
std::string load(lua_State *L, const std::string &chunk, const char *name = "=chunk")
{
    // Mode NULL accepts both text and binary chunks; "=chunk" makes messages start with "chunk:".
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), name, NULL) == LUA_OK)
        return "";
    return lua_tostring(L, -1);
}

std::string str(const TString *s)
{
    return s ? std::string(getstr(s), s->tsv.len) : std::string("<none>");
}

void expect_same(const Proto *a, const Proto *b, const std::string &where)
{
    // Sizes are asserted before each memcmp so a mismatch stops before reading past the shorter
    // array.
    ASSERT_EQ(a->sizecode, b->sizecode) << where;
    EXPECT_EQ(0, memcmp(a->code, b->code, sizeof(Instruction) * a->sizecode)) << where;
    EXPECT_EQ(a->linedefined, b->linedefined) << where;
    EXPECT_EQ(a->lastlinedefined, b->lastlinedefined) << where;
    EXPECT_EQ(a->numparams, b->numparams) << where;
    EXPECT_EQ(a->is_vararg, b->is_vararg) << where;
    EXPECT_EQ(a->maxstacksize, b->maxstacksize) << where;
    ASSERT_EQ(a->sizek, b->sizek) << where;
    for (int i = 0; i < a->sizek; i++) {
        const TValue *x = &a->k[i], *y = &b->k[i];
        ASSERT_EQ(rttype(x), rttype(y)) << where << " constant " << i;
        if (ttisnumber(x)) {
            // Numbers are compared as 32-bit words, bit for bit. NumberConstantsKeepTheirBits
            // shows the layout: 0x8000 gives 0x80000000 and 0.1 gives 0x1999.
            EXPECT_EQ((uint32_t)nvalue(x), (uint32_t)nvalue(y)) << where << " constant " << i;
        } else if (ttisstring(x)) {
            EXPECT_EQ(str(rawtsvalue(x)), str(rawtsvalue(y))) << where << " constant " << i;
        } else if (ttisboolean(x)) {
            EXPECT_EQ(bvalue(x), bvalue(y)) << where << " constant " << i;
        }
    }
    ASSERT_EQ(a->sizeupvalues, b->sizeupvalues) << where;
    for (int i = 0; i < a->sizeupvalues; i++) {
        EXPECT_EQ(a->upvalues[i].instack, b->upvalues[i].instack) << where;
        EXPECT_EQ(a->upvalues[i].idx, b->upvalues[i].idx) << where;
        EXPECT_EQ(str(a->upvalues[i].name), str(b->upvalues[i].name)) << where;
    }
    EXPECT_EQ(str(a->source), str(b->source)) << where;
    ASSERT_EQ(a->sizelineinfo, b->sizelineinfo) << where;
    EXPECT_EQ(0, memcmp(a->lineinfo, b->lineinfo, sizeof(int) * a->sizelineinfo)) << where;
    ASSERT_EQ(a->sizelocvars, b->sizelocvars) << where;
    for (int i = 0; i < a->sizelocvars; i++) {
        EXPECT_EQ(str(a->locvars[i].varname), str(b->locvars[i].varname)) << where;
        EXPECT_EQ(a->locvars[i].startpc, b->locvars[i].startpc) << where;
        EXPECT_EQ(a->locvars[i].endpc, b->locvars[i].endpc) << where;
    }
    ASSERT_EQ(a->sizep, b->sizep) << where;
    for (int i = 0; i < a->sizep; i++)
        expect_same(a->p[i], b->p[i], where + "/" + std::to_string(i));
}

// Shared by record_printh and output_of; it holds one call's output at a time.
std::string printed;
int record_printh(lua_State *L)
{
    // luaL_tolstring pushes the string it returns; returning 0 results discards it.
    printed += luaL_tolstring(L, 1, NULL);
    printed += "\n";
    return 0;
}

/* what the function on the top prints when called */
std::string output_of(lua_State *L)
{
    printed.clear();
    // lua_pcall pops the function it calls. An error is appended after "error: " and popped, so
    // the stack stays balanced.
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        printed += std::string("error: ") + lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    return printed;
}

TEST(Dump, CorpusRoundTripsBitForBit)
{
    auto programs = corpus();
    ASSERT_FALSE(programs.empty());
    for (const auto &prog : programs) {
        LibState S;
        lua_State *L = S.L;
        lua_register(L, "printh", record_printh);
        // Mode "t" makes sure the corpus file is source text, not a chunk.
        ASSERT_EQ(luaL_loadbufferx(L, prog.second.data(), prog.second.size(),
                                   ("@" + prog.first).c_str(), "t"),
                  LUA_OK)
            << prog.first << ": " << lua_tostring(L, -1);
        std::string chunk = dump_top(L);
        // A dumped chunk starts with the escape byte and "Lua".
        ASSERT_EQ(chunk.compare(0, 4, "\x1bLua"), 0);
        // The loaded function now sits above the original: top-2 is the source function, top-1 the
        // reloaded one.
        ASSERT_EQ(load(L, chunk), "") << prog.first;
        expect_same(clLvalue(L->top - 2)->p, clLvalue(L->top - 1)->p, prog.first);
        // Dumping the reloaded function must give the same bytes again.
        EXPECT_EQ(dump_top(L), chunk) << prog.first << ": the loaded function dumps alike";
        // Each output_of pops what it runs: the first call runs the reloaded function, the second
        // the original under it.
        std::string loaded_output = output_of(L);
        std::string original_output = output_of(L);
        EXPECT_EQ(loaded_output, original_output) << prog.first;
        // The prefix "error: " in an output would show a failed run that both copies share.
        EXPECT_EQ(loaded_output.find("error"), std::string::npos) << loaded_output;
    }
}

TEST(Dump, StrippedChunkRunsAlikeWithoutDebugInformation)
{
    LibState S;
    lua_State *L = S.L;
    lua_register(L, "printh", record_printh);
    auto programs = corpus();
    ASSERT_FALSE(programs.empty());
    const std::string &src = programs[0].second;
    ASSERT_EQ(luaL_loadstring(L, src.c_str()), LUA_OK);
    std::string chunk = stripped(L);
    // The stripped chunk must be shorter than the full dump of the same function.
    EXPECT_LT(chunk.size(), dump_top(L).size());
    ASSERT_EQ(load(L, chunk), "");
    const Proto *p = clLvalue(L->top - 1)->p;
    EXPECT_EQ(p->source, nullptr);
    EXPECT_EQ(p->sizelineinfo, 0);
    EXPECT_EQ(p->sizelocvars, 0);
    // First the stripped function runs, then the source function below it.
    std::string a = output_of(L);
    EXPECT_EQ(a, output_of(L));
}

TEST(Dump, EveryTruncationIsRefused)
{
    LibState S;
    lua_State *L = S.L;
    ASSERT_EQ(luaL_loadstring(L, "local t = {1, 'two', 3.5, true, nil}\n"
                                 "return function(a, ...) return t[a], ... end"),
              LUA_OK);
    std::string chunk = dump_top(L);
    lua_pop(L, 1);
    // Every proper prefix, from one byte up, must be refused as truncated. This includes prefixes
    // shorter than the signature.
    for (size_t cut = 1; cut < chunk.size(); cut++) {
        ASSERT_EQ(load(L, chunk.substr(0, cut)), "chunk: truncated precompiled chunk")
            << "cut " << cut;
        lua_pop(L, 1);
    }
    // The whole chunk still loads, so each refusal above comes from the cut alone.
    ASSERT_EQ(load(L, chunk), "");
    lua_pop(L, 1);
}

TEST(Dump, DamagedHeadersAndCounts)
{
    LibState S;
    lua_State *L = S.L;
    ASSERT_EQ(luaL_loadstring(L, "return 'k', 2"), LUA_OK);
    const std::string good = dump_top(L);
    lua_pop(L, 1);
    // Offsets 0 to 17 are the 18-byte Lua 5.2 header: signature, version, format, byte order, type
    // sizes and the check tail. After it come the main function's two line numbers (8 bytes) and
    // three single bytes. Its code count follows at 18 + 11.
    struct {
        size_t offset;
        char value;
        const char *message;
    } cases[] = {
        {1, 'X', "chunk: not a precompiled chunk"},
        {3, 'b', "chunk: not a precompiled chunk"},
        {4, 0x51, "chunk: version mismatch in precompiled chunk"},
        {5, 1, "chunk: version mismatch in precompiled chunk"},
        {6, 0, "chunk: incompatible precompiled chunk"},
        {7, 8, "chunk: incompatible precompiled chunk"},
        {8, 8, "chunk: incompatible precompiled chunk"},
        {10, 8, "chunk: incompatible precompiled chunk"}, /* 8-byte numbers */
        {11, 0, "chunk: incompatible precompiled chunk"},
        {12, 0, "chunk: corrupted precompiled chunk"},
        {17, 0, "chunk: corrupted precompiled chunk"},
        /* the code count of the main function, made negative */
        {18 + 11 + 3, (char)0x80, "chunk: corrupted precompiled chunk"},
    };
    for (const auto &c : cases) {
        std::string bad = good;
        // One byte changes per case; the good chunk stays intact for the next one.
        bad[c.offset] = c.value;
        EXPECT_EQ(load(L, bad), c.message) << "offset " << c.offset;
        lua_pop(L, 1);
    }
    /* a constant of an unknown kind */
    std::string bad = good;
    // The low byte holds the whole code count of this small function; the three bytes above it are
    // zero.
    size_t code_count = (unsigned char)good[18 + 11];
    // Past the count (4), the code (4 per instruction) and the constant count (4) sits the type
    // byte of the first constant, 'k'.
    size_t kind = 18 + 11 + 4 + 4 * code_count + 4;
    ASSERT_EQ(good[kind], LUA_TSTRING);
    bad[kind] = 9;
    EXPECT_EQ(load(L, bad), "chunk: corrupted precompiled chunk");
    lua_pop(L, 1);
    /* a count too large for a 32-bit address space */
    bad = good;
    // A count of 0x7fffffff instructions fails in the allocator, whose message passes through
    // unchanged.
    bad.replace(18 + 11, 4, std::string("\xff\xff\xff\x7f", 4));
    EXPECT_EQ(load(L, bad), "memory allocation error: block too big");
    lua_pop(L, 1);
}

TEST(Dump, NumberConstantsKeepTheirBits)
{
    LibState S;
    lua_State *L = S.L;
    // Each literal's expected word is in words: 40000 gives 0x9c400000 and -1.5 gives 0xfffe8000.
    ASSERT_EQ(luaL_loadstring(L, "return 0x7fff.ffff, 0x8000, 0x.0001, 0.1, -1.5, 0b101.1, 40000"),
              LUA_OK);
    std::string chunk = dump_top(L);
    ASSERT_EQ(load(L, chunk), "");
    const Proto *p = clLvalue(L->top - 1)->p;
    const uint32_t words[] = {0x7fffffffu, 0x80000000u, 1u,         0x1999u,
                              0xfffe8000u, 0x58000u,    0x9c400000u};
    ASSERT_EQ(p->sizek, 7);
    for (int i = 0; i < 7; i++) {
        ASSERT_TRUE(ttisnumber(&p->k[i]));
        EXPECT_EQ((uint32_t)nvalue(&p->k[i]), words[i]) << i;
    }
}

/* counts that the stream cannot back, and random damage: a message or a
   function, never a crash (the sanitizers watch) */
TEST(Dump, DamagedChunksNeverCrashTheLoader)
{
    LibState S;
    lua_State *L = S.L;
    ASSERT_EQ(luaL_loadstring(L, "return 'k', 2"), LUA_OK);
    std::string good = dump_top(L);
    lua_pop(L, 1);
    std::string huge = good;
    // A count far beyond the remaining bytes must come back as truncated, not as an allocation.
    huge.replace(18 + 11, 4, std::string("\xff\xff\xff\x3f", 4)); /* a billion instructions */
    EXPECT_EQ(load(L, huge), "chunk: truncated precompiled chunk");
    lua_pop(L, 1);
    huge = good;
    size_t code_count = (unsigned char)good[18 + 11];
    // The size field of the first constant, the string 'k', is one byte past its type byte.
    size_t string_size = 18 + 11 + 4 + 4 * code_count + 4 + 1;
    huge.replace(string_size, 4, std::string("\xff\xff\xff\x7f", 4)); /* a 2 GiB string */
    EXPECT_EQ(load(L, huge), "chunk: truncated precompiled chunk");
    lua_pop(L, 1);

    auto programs = corpus();
    ASSERT_FALSE(programs.empty());
    // A fixed seed and a plain linear congruential step make every run damage the same bytes.
    unsigned seed = 12345;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
    for (const auto &prog : programs) {
        ASSERT_EQ(luaL_loadstring(L, prog.second.c_str()), LUA_OK);
        std::string chunk = dump_top(L);
        lua_pop(L, 1);
        for (int round = 0; round < 200; round++) {
            std::string bad = chunk;
            // Each round changes 1 to 4 bytes.
            int flips = 1 + (int)(next() >> 16) % 4;
            for (int f = 0; f < flips; f++)
                bad[18 + (next() >> 8) % (bad.size() - 18)] = (char)(next() >> 16);
            // The load result is ignored: a message or a function is equally acceptable. Restoring
            // the top drops whichever was pushed.
            int top = lua_gettop(L);
            load(L, bad);
            lua_settop(L, top);
        }
    }
}

TEST(Dump, ChunkNamesInMessages)
{
    LibState S;
    lua_State *L = S.L;
    // Only the signature and version byte, so every name below meets the same truncation.
    std::string cut = "\x1bLua\x52";
    struct {
        const char *name;
        const char *message;
    } cases[] = {
        {"@file.lua", "file.lua: truncated precompiled chunk"},
        {"=stdin", "stdin: truncated precompiled chunk"},
        {"plain", "plain: truncated precompiled chunk"},
        {"\x1bLua", "binary string: truncated precompiled chunk"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(load(L, cut, c.name), c.message);
        lua_pop(L, 1);
    }
}

} // namespace

/* A closure keeps its upvalue count in a byte: a chunk declaring more
   upvalues than that is refused as corrupted, in the loader and by the
   runner that loads chunks from files (it would make a closure of none and
   the code would read a missing upvalue). */
TEST(Dump, MoreUpvaluesThanAClosureHoldsAreRefused)
{
    LibState S;
    lua_State *L = S.L;
    ASSERT_EQ(luaL_loadstring(L, "x = 1 printh(x)"), LUA_OK);
    const std::string good = dump_top(L);
    lua_pop(L, 1);
    /* no nested functions, then the main function's one upvalue (_ENV: in
       the stack, slot 0) */
    const std::string upvalues("\0\0\0\0\x01\0\0\0\x01\0", 10);
    size_t at = good.find(upvalues);
    ASSERT_NE(at, std::string::npos);
    // The pattern must occur exactly once, or the patch below could land in the wrong place.
    ASSERT_EQ(at, good.rfind(upvalues));
    auto declaring = [&](uint32_t n) {
        std::string chunk = good;
        // The count is written little-endian in the low two bytes; its upper two stay zero.
        std::string count = {(char)(n & 0xff), (char)(n >> 8 & 0xff), 0, 0};
        chunk.replace(at + 4, 4, count);
        // Each extra upvalue adds a pair of zero bytes (not in stack, index 0) after the first.
        chunk.insert(at + 10, std::string(2 * (n - 1), '\0'));
        return chunk;
    };
    // 255 fits the byte count of a closure and loads; 256 does not.
    EXPECT_EQ(load(L, declaring(255)), "");
    lua_pop(L, 1);
    EXPECT_EQ(load(L, declaring(256)), "chunk: corrupted precompiled chunk");
    lua_pop(L, 1);

    const std::string zvm = std::string(ZORBEL_BINARY_DIR) + "/zvm";
    if (access(zvm.c_str(), X_OK) != 0)
        GTEST_SKIP() << "zvm is not built beside the tests: " << zvm;
    TempDir dir;
    struct Case {
        uint32_t upvalues;
        int status;
        const char *told;
    } cases[] = {
        {1, 0, ""},
        {256, 1, "corrupted precompiled chunk"},
    };
    for (const Case &c : cases) {
        std::string path = dir.file("chunk" + std::to_string(c.upvalues) + ".luac");
        write_file(path, declaring(c.upvalues));
        // timeout kills the run after 60 seconds with SIGKILL; exited then tells a normal exit
        // from a killed one.
        child_run run = run_program({"timeout", "-s", "KILL", "60", zvm, path});
        ASSERT_TRUE(run.exited) << c.upvalues;
        EXPECT_EQ(run.status, c.status) << c.upvalues << run.err;
        // The success case's empty string is found in any stderr, so only the failing case checks
        // its message.
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(run.out, "1\n");
        }
    }
}
