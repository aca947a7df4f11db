/*
** Test support for the compiler: see test_code_support.h.
*/
#include "test_code_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lctype.h"
#include "ldo.h"
#include "lfunc.h"
#include "lhooks.h"
#include "llex.h"
#include "lnumber.h"
#include "lopcodes.h"
#include "lparser.h"
#include "lstate.h"
#include "lstring.h"
#include "lzio.h"
#include "test_child.h"
#include "test_files.h"

// Creates the state with the runtime's script allocator from zb_hooks and no allocator user data;
// each state from here is meant to be closed with zbt_closestate.
lua_State *zbt_newstate()
{
    return lua_newstate(zb_hooks.script_alloc, NULL); /* with the reserved words */
}

void zbt_closestate(lua_State *L)
{
    lua_close(L);
}

// Carries the text and chunk name into the protected parse, along with the parser's scratch buffer
// and dynamic data. zbt_compile owns both and frees them after the protected call whatever its
// status; given lets the reader hand the text over only once.
struct ParseJob {
    const std::string *text;
    const char *name;
    bool given; /* the text was handed out */
    Mbuffer buff;
    Dyndata dyd;
};

// A lua_Reader that hands over the whole text as one block on the first call, then NULL with size
// 0, which ends the stream. An empty text ends the stream at once, so the parser sees end of input
// before any token.
static const char *read_whole(lua_State *L, void *ud, size_t *size)
{
    (void)L;
    ParseJob *job = static_cast<ParseJob *>(ud);
    if (job->given || job->text->empty()) {
        *size = 0;
        return NULL;
    }
    job->given = true;
    *size = job->text->size();
    return job->text->data();
}

// Runs inside luaD_pcall, so a syntax error longjmps back to zbt_compile instead of out of the
// test. The first character is read here because luaY_parser takes it as a parameter.
static void f_parse(lua_State *L, void *ud)
{
    ParseJob *job = static_cast<ParseJob *>(ud);
    ZIO z;
    luaZ_init(L, &z, read_whole, job);
    int c = zgetc(&z);
    luaY_parser(L, &z, &job->buff, &job->dyd, job->name, c);
}

// The stack top is kept as an offset (savestack) because parsing may reallocate the stack, which
// would leave a raw pointer dangling. On success the closure that luaY_parser pushed stays on the
// stack and keeps the returned prototype reachable. On failure the message at the top is copied
// and the top is restored to the saved offset.
Proto *zbt_compile(lua_State *L, const std::string &text, const std::string &chunkname,
                   std::string *err)
{
    ParseJob job;
    job.text = &text;
    job.name = chunkname.c_str();
    job.given = false;
    luaZ_initbuffer(L, &job.buff);
    // Zeroed so that the frees below see null arrays of size zero when the parse fails before any
    // of them grew.
    memset(&job.dyd, 0, sizeof job.dyd);
    ptrdiff_t top = savestack(L, L->top);
    int status = luaD_pcall(L, f_parse, &job, top, L->errfunc);
    // Freed here on both paths, since an error unwinds straight past f_parse and no cleanup there
    // would run.
    luaZ_freebuffer(L, &job.buff);
    luaM_freearray(L, job.dyd.actvar.arr, (size_t)job.dyd.actvar.size);
    luaM_freearray(L, job.dyd.gt.arr, (size_t)job.dyd.gt.size);
    luaM_freearray(L, job.dyd.label.arr, (size_t)job.dyd.label.size);
    if (status != LUA_OK) {
        if (err) {
            // The error object sits on top; it is copied with its stored length so embedded zero
            // bytes survive, and any non-string object gives "(no message)".
            StkId o = L->top - 1;
            *err = ttisstring(o) ? std::string(svalue(o), tsvalue(o)->len) : "(no message)";
        }
        L->top = restorestack(L, top);
        return NULL;
    }
    // The main closure is the value luaY_parser left on top of the stack.
    return clLvalue(L->top - 1)->p;
}

/* Listings */

static std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 512-byte buffer; vsnprintf cuts longer output to 511 characters.
static std::string fmt(const char *f, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

/* appends formatted text without a temporary string */
static void appendf(std::string &out, const char *f, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the length it would have written, which can exceed what fits; the append is
// clamped to the 511 characters actually stored, so a 600-character result appends 511.
static void appendf(std::string &out, const char *f, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, f);
    int n = vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    out.append(buf, n < (int)sizeof buf ? (size_t)n : sizeof buf - 1);
}

// Renders a constant as a listing shows it. Numbers are stored as 16.16 fixed point and divided by
// 65536, so a stored 98304 prints as 1.5; "%.17g" gives enough digits for a double to read back
// unchanged. Strings are quoted with C-style escapes.
static std::string constant_text(const TValue *o)
{
    switch (ttypenv(o)) {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return bvalue(o) ? "true" : "false";
    case LUA_TNUMBER: /* exact, so that reading it back gives the same word */
        return fmt("%.17g", nvalue(o) / 65536.0);
    case LUA_TSTRING: {
        const char *s = svalue(o);
        size_t n = tsvalue(o)->len;
        std::string out = "\"";
        for (size_t i = 0; i < n; i++) {
            // The unsigned cast keeps bytes above 127 non-negative for lisprint and the decimal
            // escape; a byte that lisprint rejects, such as 1, is written as \001.
            int c = (unsigned char)s[i];
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            default:
                if (lisprint(c))
                    out += (char)c;
                else
                    appendf(out, "\\%03d", c);
            }
        }
        return out + "\"";
    }
    default:
        return "?";
    }
}

// MYK turns a constant index into the negative operand numbering of luac listings: index 0 shows
// as -1 and index 3 as -4. SS gives the plural suffix, empty only for exactly 1.
#define MYK(x) (-1 - (x))
#define SS(x)  ((x) == 1 ? "" : "s")

// Gives "-" when the index is past the upvalue list or the upvalue has no name.
static std::string upvalname(const Proto *f, int i)
{
    const TString *s = (i < f->sizeupvalues) ? f->upvalues[i].name : NULL;
    return s ? getstr(s) : "-";
}

/* the console's unary opcodes carry the constant 0 in C, which the listing shows */
static bool unary_with_k(OpCode o)
{
    return o == OP_ZBBNOT || o == OP_PEEK || o == OP_PEEK2 || o == OP_PEEK4;
}

// Builds the operand columns from the opcode's mode table: B and C appear only when the mode uses
// them, and RK operands holding a constant show as negative via MYK. A note follows after "\t; "
// with constants, upvalue names, jump targets or SETLIST counts; zbt_normalise_listing strips that
// note again.
static std::string operands(const Proto *f, int pc)
{
    Instruction i = f->code[pc];
    OpCode o = GET_OPCODE(i);
    int a = GETARG_A(i), b = GETARG_B(i), c = GETARG_C(i);
    std::string s;
    switch (getOpMode(o)) {
    case iABC:
        s = fmt("%d", a);
        if (getBMode(o) != OpArgN)
            appendf(s, " %d", ISK(b) ? MYK(INDEXK(b)) : b);
        if (getCMode(o) != OpArgN || unary_with_k(o))
            appendf(s, " %d", ISK(c) ? MYK(INDEXK(c)) : c);
        break;
    case iABx:
        s = fmt("%d", a);
        // OpArgK Bx is a constant index and is shown negative, so a LOADK of constant 0 prints -1;
        // OpArgU Bx is printed raw.
        if (getBMode(o) == OpArgK)
            appendf(s, " %d", MYK(GETARG_Bx(i)));
        if (getBMode(o) == OpArgU)
            appendf(s, " %d", GETARG_Bx(i));
        break;
    case iAsBx:
        s = fmt("%d %d", a, GETARG_sBx(i));
        break;
    case iAx:
        s = fmt("%d", MYK(GETARG_Ax(i)));
        break;
    }
    // Takes an RK operand whose constant bit is set and renders the constant it names.
    auto k = [&](int x) { return constant_text(&f->k[INDEXK(x)]); };
    std::string note;
    switch (o) {
    case OP_LOADK:
        note = constant_text(&f->k[GETARG_Bx(i)]);
        break;
    case OP_GETUPVAL:
    case OP_SETUPVAL:
        note = upvalname(f, b);
        break;
    case OP_GETTABUP:
        note = upvalname(f, b);
        if (ISK(c))
            note += " " + k(c);
        break;
    case OP_SETTABUP:
        note = upvalname(f, a);
        if (ISK(b))
            note += " " + k(b);
        if (ISK(c))
            note += " " + k(c);
        break;
    case OP_GETTABLE:
    case OP_SELF:
        if (ISK(c))
            note = k(c);
        break;
    case OP_JMP:
    case OP_FORLOOP:
    case OP_FORPREP:
    case OP_TFORLOOP:
        // sBx is relative to the instruction after the jump, and listings number from 1, hence +2:
        // at pc 4 (listed as 5) with sBx 3 the target is pc 8, shown as "to 9".
        note = fmt("to %d", GETARG_sBx(i) + pc + 2);
        break;
    case OP_SETLIST:
        // C of 0 means the count did not fit, and the following code word holds it; that word is
        // printed as a whole.
        note = fmt("%d", c == 0 ? (int)f->code[pc + 1] : c);
        break;
    case OP_EXTRAARG: /* a constant for LOADKX, a batch number for SETLIST */
        // Only an EXTRAARG right after LOADKX names a constant through Ax; one after SETLIST gets
        // no note.
        if (pc > 0 && GET_OPCODE(f->code[pc - 1]) == OP_LOADKX)
            note = constant_text(&f->k[GETARG_Ax(i)]);
        break;
    default:
        // Relies on the opcodes from OP_ADD to OP_IDIV being contiguous in the enum, the console's
        // unary ones excluded. A note appears only if an operand is a constant, with "-" for a
        // register operand, so ADD 0 0 -1 with constant 1 notes "- 1".
        if ((o >= OP_ADD && o <= OP_IDIV && !unary_with_k(o)) || o == OP_SETTABLE || o == OP_EQ ||
            o == OP_LT || o == OP_LE) {
            if (ISK(b) || ISK(c))
                note = (ISK(b) ? k(b) : "-") + " " + (ISK(c) ? k(c) : "-");
        } else if (unary_with_k(o) && ISK(c)) {
            note = k(c);
        }
        break;
    }
    if (!note.empty())
        s += "\t; " + note;
    return s;
}

// Prints the header, instructions, constants, locals and upvalues, then recurses into nested
// prototypes depth first, the order luac uses. A source starting with '@' or '=' loses that
// character, and any other source shows as "string". linedefined 0 marks the main chunk. Addresses
// come from %p, which the normaliser replaces.
static void list_function(const Proto *f, std::string &out)
{
    const char *src = f->source ? getstr(f->source) : "=?";
    std::string name = (*src == '@' || *src == '=') ? src + 1 : "string";
    appendf(out, "\n%s <%s:%d,%d> (%d instruction%s at %p)\n", f->linedefined ? "function" : "main",
            name.c_str(), f->linedefined, f->lastlinedefined, f->sizecode, SS(f->sizecode),
            (const void *)f);
    appendf(out,
            "%d%s param%s, %d slot%s, %d upvalue%s, %d local%s, %d constant%s, %d function%s\n",
            f->numparams, f->is_vararg ? "+" : "", SS(f->numparams), f->maxstacksize,
            SS(f->maxstacksize), f->sizeupvalues, SS(f->sizeupvalues), f->sizelocvars,
            SS(f->sizelocvars), f->sizek, SS(f->sizek), f->sizep, SS(f->sizep));
    for (int pc = 0; pc < f->sizecode; pc++) {
        // A prototype may have no line information; a missing or zero line shows as "[-]".
        int line = f->lineinfo ? f->lineinfo[pc] : 0;
        OpCode o = GET_OPCODE(f->code[pc]);
        appendf(out, "\t%d\t", pc + 1);
        if (line > 0)
            appendf(out, "[%d]\t", line);
        else
            out += "[-]\t";
        // The name is padded to nine columns; the normaliser trims spaces left in front of a note.
        appendf(out, "%-9s\t", luaP_opnames[o]);
        out += operands(f, pc);
        out += '\n';
        /* the batch number of a SETLIST in an EXTRAARG is shown in the
           SETLIST's note, and the EXTRAARG itself is not listed */
        if (o == OP_SETLIST && GETARG_C(f->code[pc]) == 0)
            pc++;
    }
    // Constants are listed from 1, while locals and upvalues count from 0, and local start and end
    // pcs are shifted by one to match the instruction numbering.
    appendf(out, "constants (%d) for %p:\n", f->sizek, (const void *)f);
    for (int i = 0; i < f->sizek; i++) {
        appendf(out, "\t%d\t", i + 1);
        out += constant_text(&f->k[i]);
        out += '\n';
    }
    appendf(out, "locals (%d) for %p:\n", f->sizelocvars, (const void *)f);
    for (int i = 0; i < f->sizelocvars; i++)
        appendf(out, "\t%d\t%s\t%d\t%d\n", i, getstr(f->locvars[i].varname),
                f->locvars[i].startpc + 1, f->locvars[i].endpc + 1);
    appendf(out, "upvalues (%d) for %p:\n", f->sizeupvalues, (const void *)f);
    for (int i = 0; i < f->sizeupvalues; i++)
        appendf(out, "\t%d\t%s\t%d\t%d\n", i, upvalname(f, i).c_str(), f->upvalues[i].instack,
                f->upvalues[i].idx);
    // Nested functions follow after every section of their parent.
    for (int i = 0; i < f->sizep; i++)
        list_function(f->p[i], out);
}

std::string zbt_listing(const Proto *p)
{
    std::string out;
    list_function(p, out);
    return out;
}

// Lists only this prototype's instructions, one per line with the opcode name first, with no pc,
// line or nested functions; the notes from operands stay in.
std::string zbt_code(const Proto *f)
{
    std::string out;
    for (int pc = 0; pc < f->sizecode; pc++)
        out += std::string(luaP_opnames[GET_OPCODE(f->code[pc])]) + " " + operands(f, pc) + "\n";
    return out;
}

/* Normalising */

static std::string drop_addresses(std::string line)
{
    size_t at;
    // Each "0x" and the hex digits after it become "?", so "at 0x55d0a1" turns into "at ?". Each
    // pass removes one "0x", which ends the loop.
    while ((at = line.find("0x")) != std::string::npos) {
        size_t end = at + 2;
        while (end < line.size() && isxdigit((unsigned char)line[end]))
            end++;
        line.replace(at, end - at, "?");
    }
    return line;
}

static bool starts(const std::string &text, size_t at, const char *prefix)
{
    return text.compare(at, strlen(prefix), prefix) == 0;
}

// Walks the listing line by line, with a flag that is set only inside a constants section. Header
// lines lose the chunk name and addresses. Number constants are replaced by the word luaO_str2d
// reads from them, so our text and luac's compare equal when both read to the same value.
// Instruction lines lose their note and trailing padding, and every line written ends in '\n',
// including a last line that had none.
std::string zbt_normalise_listing(const std::string &listing)
{
    std::string out;
    out.reserve(listing.size());
    bool in_constants = false;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos)
            end = listing.size();
        size_t len = end - at;
        if (starts(listing, at, "main <") || starts(listing, at, "function <")) {
            std::string line = listing.substr(at, len);
            // The text between '<' and ':' is dropped, so "main <foo.lua:0,0> (3 instructions at
            // 0x1a)" becomes "main <:0,0> (3 instructions at ?)".
            size_t lt = line.find('<'), colon = line.find(':', lt);
            out += drop_addresses(line.substr(0, lt + 1) + line.substr(colon));
            in_constants = false;
        } else if (starts(listing, at, "constants (")) {
            out += drop_addresses(listing.substr(at, len));
            in_constants = true;
        } else if (starts(listing, at, "locals (") || starts(listing, at, "upvalues (")) {
            out += drop_addresses(listing.substr(at, len));
            in_constants = false;
        } else if (in_constants && len > 1 && listing[at] == '\t') {
            size_t tab = listing.find('\t', at + 1);
            // With no second tab on this line the value is empty, and the line passes through
            // unchanged.
            size_t vlen = (tab == std::string::npos || tab > end) ? 0 : end - tab - 1;
            std::string value = vlen ? listing.substr(tab + 1, vlen) : "";
            int32_t raw = 0;
            // Quoted strings, nil and booleans are kept as text; only a value that reads as a
            // number is rewritten, as '#' and eight hex digits of the word.
            if (!value.empty() && value[0] != '"' && value != "nil" && value != "true" &&
                value != "false" && luaO_str2d(value.c_str(), value.size(), &raw)) {
                out.append(listing, at, tab + 1 - at);
                appendf(out, "#%08x", (unsigned)raw);
            } else {
                out.append(listing, at, len);
            }
        } else if (len > 0 && listing[at] == '\t') {
            /* an instruction: no note, and no padding left after the name */
            size_t note = listing.find("\t; ", at);
            // A note further on belongs to a later line and is ignored; the cut stops at this
            // line's end.
            size_t stop = (note == std::string::npos || note > end) ? end : note;
            while (stop > at && listing[stop - 1] == ' ')
                stop--;
            out.append(listing, at, stop - at);
        } else {
            out.append(listing, at, len);
        }
        out += '\n';
        // Steps past the newline; after a last line without one, at goes beyond the size and the
        // loop ends.
        at = end + 1;
    }
    return out;
}

// The "-v" probe tells whether luac5.2 can run at all; a non-zero status sets *available false and
// yields an empty text. "-l -l" asks for the full listing and "-p" only parses, writing no output
// file. Standard error is appended so a syntax error message ends up in the text.
std::string zbt_luac_listing(const std::string &path, bool *available)
{
    *available = run_program({"luac5.2", "-v"}).status == 0;
    if (!*available)
        return "";
    child_run luac = run_program({"luac5.2", "-l", "-l", "-p", path});
    return luac.out + luac.err;
}

// Built from the ZORBEL_SOURCE_DIR macro, so the path does not depend on the working directory.
std::string zbt_corpus_dir()
{
    return std::string(ZORBEL_SOURCE_DIR) + "/tests/engine/data/listing";
}

// Pairs each ".lua" file name, without its directory, with the file's contents, in the order
// file_names returns them.
std::vector<std::pair<std::string, std::string>> zbt_corpus()
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &name : file_names(zbt_corpus_dir(), ".lua"))
        out.push_back({name, read_file(zbt_corpus_dir() + "/" + name)});
    return out;
}
