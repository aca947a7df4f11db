/*
** The lexer. Besides the stock tokens it knows the console's operators
** << >> >>> <<> >>< ^^, lets glyph bytes (128-255) and the bytes 0x1E and
** 0x1F into names, and reads numerals through the fixed-point reader.
*/
#include "llex.h"

#include <string.h>

#include "lctype.h"
#include "ldo.h"
#include "lgc.h"
#include "lnumber.h"
#include "lparser.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"

// The lexer always holds one byte of lookahead in ls->current, or EOZ at the end of input. This
// macro replaces it with the next byte from the stream.
#define next(ls) (ls->current = zgetc(ls->z))

#define currIsNewline(ls) (ls->current == '\n' || ls->current == '\r')

/* a name starts with a letter, '_', a glyph byte or 0x1E/0x1F; digits may follow */
static int isnamestart(int c)
{
    // Every byte from 0x80 upward starts a name, so a run of glyph bytes mixed with letters and
    // digits reads as a single name.
    return lislalpha(c) || c >= 0x80 || c == 0x1e || c == 0x1f;
}

static int isnamechar(int c)
{
    return isnamestart(c) || lisdigit(c);
}

// The order must match the token codes. Reserved words come first, so luaX_init can store i+1 in
// each word and llex can map it back. The console operators follow "<string>" and start at TK_SHL,
// which luaX_token2str relies on when it quotes them.
static const char *const luaX_tokens[] = {
    "and",      "break",  "do",   "else", "elseif", "end",   "false",    "for",
    "function", "goto",   "if",   "in",   "local",  "nil",   "not",      "or",
    "repeat",   "return", "then", "true", "until",  "while", "..",       "...",
    "==",       ">=",     "<=",   "~=",   "::",     "<eof>", "<number>", "<name>",
    "<string>", "<<",     ">>",   ">>>",  "<<>",    ">><",   "^^"};

#define save_and_next(ls) (save(ls, ls->current), next(ls))

static l_noret lexerror(LexState *ls, const char *msg, int token);

static void save(LexState *ls, int c)
{
    Mbuffer *b = ls->buff;
    // A full buffer doubles in size. Refusing at MAX_SIZET/2 keeps the doubled size from
    // overflowing size_t. Growth depends on luaX_setinput having given the buffer a nonzero size,
    // because doubling zero would never grow it.
    if (luaZ_bufflen(b) + 1 > luaZ_sizebuffer(b)) {
        if (luaZ_sizebuffer(b) >= MAX_SIZET / 2)
            lexerror(ls, "lexical element too long", 0);
        size_t newsize = luaZ_sizebuffer(b) * 2;
        luaZ_resizebuffer(ls->L, b, newsize);
    }
    b->buffer[luaZ_bufflen(b)++] = cast(char, c);
}

void luaX_init(lua_State *L)
{
    // Only the first NUM_RESERVED entries are words to intern; the operator spellings after them
    // are used only for messages.
    for (int i = 0; i < NUM_RESERVED; i++) {
        TString *ts = luaS_new(L, luaX_tokens[i]);
        luaS_fix(ts); /* reserved words are never collected */
        // An extra of 0 marks an ordinary name. For example, "and" at index 0 gets extra 1, and
        // llex turns that back into FIRST_RESERVED + 0.
        ts->tsv.extra = cast_byte(i + 1);
    }
}

const char *luaX_token2str(LexState *ls, int token)
{
    if (token < FIRST_RESERVED) /* every byte is shown as itself, printable or not */
        return luaO_pushfstring(ls->L, "'%c'", token);
    const char *s = luaX_tokens[token - FIRST_RESERVED];
    // Reserved words and the console operators are quoted. The tokens from TK_EOS up to TK_SHL
    // ("<eof>", "<number>", "<name>", "<string>") name a kind of token, not its text, so they are
    // returned bare.
    if (token < TK_EOS || token >= TK_SHL)
        return luaO_pushfstring(ls->L, "'%s'", s);
    return s;
}

static const char *txtToken(LexState *ls, int token)
{
    switch (token) {
    case TK_NAME:
    case TK_STRING:
    case TK_NUMBER:
        // For names, strings and numerals the buffer still holds the text just read. A NUL is
        // appended so it can be printed as a C string.
        save(ls, '\0');
        return luaO_pushfstring(ls->L, "'%s'", luaZ_buffer(ls->buff));
    default:
        return luaX_token2str(ls, token);
    }
}

static l_noret lexerror(LexState *ls, const char *msg, int token)
{
    char buff[LUA_IDSIZE];
    luaO_chunkid(buff, getstr(ls->source), LUA_IDSIZE);
    /* "%d" takes a 16.16 value */
    msg = luaO_pushfstring(ls->L, "%s:%d: %s", buff, (int)((unsigned)ls->linenumber << 16), msg);
    if (token)
        luaO_pushfstring(ls->L, "%s near %s", msg, txtToken(ls, token));
    // The message, and with a token the longer "near" version, is pushed on the stack before
    // luaD_throw unwinds with LUA_ERRSYNTAX.
    luaD_throw(ls->L, LUA_ERRSYNTAX);
}

l_noret luaX_syntaxerror(LexState *ls, const char *msg)
{
    lexerror(ls, msg, ls->t.token);
}

/* the key node of the value v that luaH_set returned for a string key */
#define keyfromval(v) (gkey(cast(Node *, cast(char *, v) - offsetof(Node, i_val))))

TString *luaX_newstring(LexState *ls, const char *str, size_t l)
{
    lua_State *L = ls->L;
    TString *ts = luaS_newlstr(L, str, l);
    setsvalue2s(L, L->top++, ts); /* anchored while the table may grow */
    /* the function's constant table keeps the string alive until the
       prototype holds it */
    TValue *o = luaH_set(L, ls->fs->h, L->top - 1);
    // A nil slot means the string is new to this function. It is marked true, and only then may a
    // collection step run, since the string is now reachable through the table.
    if (ttisnil(o)) {
        setbvalue(o, 1);
        luaC_checkGC(L);
    } else {
        ts = rawtsvalue(keyfromval(o)); /* the one already there */
    }
    // Popping the anchor is fine here, because the string stays reachable as a key of ls->fs->h.
    L->top--;
    return ts;
}

/* skips a line end: "\n", "\r", "\n\r" or "\r\n" */
static void inclinenumber(LexState *ls)
{
    // Remembering the first byte makes "\n\r" and "\r\n" one line end, but "\n\n" two. With
    // "\n\n", the second byte equals old and is left for the next call.
    int old = ls->current;
    next(ls);
    if (currIsNewline(ls) && ls->current != old)
        next(ls);
    if (++ls->linenumber >= MAX_INT)
        luaX_syntaxerror(ls, "chunk has too many lines");
}

void luaX_setinput(lua_State *L, LexState *ls, ZIO *z, TString *source, int firstchar)
{
    ls->decpoint = '.';
    ls->L = L;
    ls->current = firstchar;
    // TK_EOS in the lookahead slot means no token is waiting; luaX_next and luaX_lookahead both
    // test for it.
    ls->lookahead.token = TK_EOS;
    ls->z = z;
    ls->fs = NULL;
    ls->linenumber = 1;
    ls->lastline = 1;
    ls->source = source;
    ls->envn = luaS_new(L, LUA_ENV);
    // The environment name is fixed so that it survives every collection during parsing.
    luaS_fix(ls->envn);
    luaZ_resizebuffer(ls->L, ls->buff, LUA_MINBUFFER);
}

static int check_next(LexState *ls, const char *set)
{
    // The NUL test is needed because strchr also matches the terminator of set. Without it, a NUL
    // byte in the source would match every set.
    if (ls->current == '\0' || !strchr(set, ls->current))
        return 0;
    save_and_next(ls);
    return 1;
}

/*
** A numeral: digits, letters of hexadecimal and binary numerals, points and
** exponents with their signs are collected whole and judged by the number
** reader, so "0x1p4" is collected and then refused.
*/
static void read_numeral(LexState *ls, SemInfo *seminfo)
{
    const char *expo = "Ee";
    int first = ls->current;
    save_and_next(ls);
    // After "0x" the exponent letters are P/p instead of E/e. A sign is taken only right after an
    // exponent letter, so "1e-5" is collected whole, but "1-5" stops at the '-'.
    if (first == '0' && check_next(ls, "Xx"))
        expo = "Pp";
    for (;;) {
        if (check_next(ls, expo))
            check_next(ls, "+-");
        // Hex letters are collected even in decimal numerals, so "3f" is collected whole and then
        // refused by the reader as malformed.
        if (lisxdigit(ls->current) || ls->current == '.')
            save_and_next(ls);
        else
            break;
    }
    save(ls, '\0');
    /* the reader does not follow the C locale, so the point is always '.'
       and a second try with another point could not succeed */
    if (!luaO_str2d(luaZ_buffer(ls->buff), luaZ_bufflen(ls->buff) - 1, &seminfo->r))
        lexerror(ls, "malformed number", TK_NUMBER);
}

/*
** After a '[' or ']': the level of a long bracket (its count of '='), or a
** negative value when no second bracket follows: -1 when there was no '='.
*/
static int skip_sep(LexState *ls)
{
    int count = 0;
    int s = ls->current;
    save_and_next(ls);
    while (ls->current == '=') {
        save_and_next(ls);
        count++;
    }
    // For example, "[==[" gives 2, "[=x" gives -2 and "[x" gives -1. On ']' the same reading
    // checks the level of a closing bracket. The bytes read stay in the buffer either way.
    return (ls->current == s) ? count : (-count) - 1;
}

static void read_long_string(LexState *ls, SemInfo *seminfo, int sep)
{
    save_and_next(ls);     /* second '[' */
    if (currIsNewline(ls)) /* a first line end is not part of the string */
        inclinenumber(ls);
    for (;;) {
        switch (ls->current) {
        case EOZ:
            lexerror(ls, seminfo ? "unfinished long string" : "unfinished long comment", TK_EOS);
            break;
        case ']':
            // skip_sep has already saved the ']' and any '=' it read. If the level differs, those
            // bytes stay in a string's text and the loop goes on.
            if (skip_sep(ls) == sep) {
                save_and_next(ls); /* second ']' */
                goto done;
            }
            break;
        case '\n':
        case '\r':
            // Every line end, "\r\n" included, is stored as a single '\n'.
            save(ls, '\n');
            inclinenumber(ls);
            if (!seminfo) /* a comment's text is not kept */
                luaZ_resetbuffer(ls->buff);
            break;
        default:
            if (seminfo)
                save_and_next(ls);
            else
                next(ls);
        }
    }
done:
    if (seminfo)
        seminfo->ts = luaX_newstring(ls, luaZ_buffer(ls->buff) + (2 + sep),
                                     luaZ_bufflen(ls->buff) - 2 * (2 + sep));
}

/* reports a bad escape, showing the backslash and what was read of it */
static l_noret escerror(LexState *ls, const int *c, int n, const char *msg)
{
    // The buffer is cleared so the "near" part of the message shows only the backslash and the
    // bytes of the bad escape.
    luaZ_resetbuffer(ls->buff);
    save(ls, '\\');
    for (int i = 0; i < n && c[i] != EOZ; i++)
        save(ls, c[i]);
    lexerror(ls, msg, TK_STRING);
}

static int readhexaesc(LexState *ls)
{
    int c[3];
    int r = 0;
    c[0] = 'x';
    // Exactly two hex digits are read; "\x41" gives 0x41. The last digit stays in current, and
    // read_string's next moves past it.
    for (int i = 1; i < 3; i++) {
        c[i] = next(ls);
        if (!lisxdigit(c[i]))
            escerror(ls, c, i + 1, "hexadecimal digit expected");
        r = (r << 4) + luaO_hexavalue(c[i]);
    }
    return r;
}

static int readdecesc(LexState *ls)
{
    int c[3];
    int r = 0;
    int i;
    // Up to three digits are read, so "\0651" gives 65 followed by a plain '1'. Values above 255,
    // such as "\300", are refused. Current is left past the digits, which is why read_string
    // continues without calling next.
    for (i = 0; i < 3 && lisdigit(ls->current); i++) {
        c[i] = ls->current;
        r = 10 * r + c[i] - '0';
        next(ls);
    }
    if (r > UCHAR_MAX)
        escerror(ls, c, i, "decimal escape too large");
    return r;
}

static void read_string(LexState *ls, int del, SemInfo *seminfo)
{
    save_and_next(ls); /* the delimiter stays for messages */
    // Only the opening quote ends the string, so the other kind of quote inside it is plain text.
    while (ls->current != del) {
        switch (ls->current) {
        case EOZ:
            lexerror(ls, "unfinished string", TK_EOS);
            break;
        case '\n':
        case '\r':
            lexerror(ls, "unfinished string", TK_STRING);
            break;
        case '\\': {
            int c;
            next(ls); /* the backslash is not kept */
            switch (ls->current) {
            case 'a':
                c = '\a';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'v':
                c = '\v';
                break;
            case 'x':
                c = readhexaesc(ls);
                break;
            // A backslash before a line end keeps one '\n' in the string. The continue skips the
            // later next, because inclinenumber has already moved past the line end.
            case '\n':
            case '\r':
                inclinenumber(ls);
                save(ls, '\n');
                continue;
            case '\\':
            case '"':
            case '\'':
                c = ls->current;
                break;
            case EOZ: /* the loop reports it */
                continue;
            // "\z" adds nothing to the string. It skips the whitespace that follows, line ends
            // included, and counts the lines as it goes.
            case 'z': {
                next(ls);
                while (lisspace(ls->current)) {
                    if (currIsNewline(ls))
                        inclinenumber(ls);
                    else
                        next(ls);
                }
                continue;
            }
            default:
                if (!lisdigit(ls->current))
                    escerror(ls, &ls->current, 1, "invalid escape sequence");
                save(ls, readdecesc(ls));
                continue;
            }
            // For the one-byte escapes, current still sits on the escape letter, so it is stepped
            // over before the decoded byte is saved.
            next(ls);
            save(ls, c);
            break;
        }
        default:
            save_and_next(ls);
        }
    }
    save_and_next(ls); /* closing delimiter */
    // The buffer starts and ends with the delimiters, hence the +1 and -2.
    seminfo->ts = luaX_newstring(ls, luaZ_buffer(ls->buff) + 1, luaZ_bufflen(ls->buff) - 2);
}

static int llex(LexState *ls, SemInfo *seminfo)
{
    luaZ_resetbuffer(ls->buff);
    for (;;) {
        switch (ls->current) {
        case '\n':
        case '\r':
            inclinenumber(ls);
            break;
        case ' ':
        case '\f':
        case '\t':
        case '\v':
            next(ls);
            break;
        case '-':
            next(ls);
            if (ls->current != '-')
                return '-';
            next(ls);
            // "--[" followed by a valid long bracket opens a long comment. Anything else, "--[=x"
            // included, makes the rest of the line the comment. The reset drops the bracket bytes
            // that skip_sep saved.
            if (ls->current == '[') {
                int sep = skip_sep(ls);
                luaZ_resetbuffer(ls->buff);
                if (sep >= 0) {
                    read_long_string(ls, NULL, sep);
                    luaZ_resetbuffer(ls->buff);
                    break;
                }
            }
            while (!currIsNewline(ls) && ls->current != EOZ)
                next(ls);
            break;
        case '[': {
            int sep = skip_sep(ls);
            if (sep >= 0) {
                read_long_string(ls, seminfo, sep);
                return TK_STRING;
            }
            // -1 is a lone '['. A lower value means '=' signs with no second '[', as in "[=x",
            // which is an error. lexerror does not return, so control never falls into the '='
            // case.
            if (sep == -1)
                return '[';
            lexerror(ls, "invalid long string delimiter", TK_STRING);
        }
        case '=':
            next(ls);
            if (ls->current != '=')
                return '=';
            next(ls);
            return TK_EQ;
        case '<':
            next(ls);
            if (ls->current == '=') {
                next(ls);
                return TK_LE;
            }
            // "<=" gives TK_LE, "<<>" gives TK_ROTL and "<<" gives TK_SHL. "<<=" therefore reads
            // as TK_SHL followed by '='.
            if (ls->current != '<')
                return '<';
            next(ls);
            if (ls->current == '>') {
                next(ls);
                return TK_ROTL;
            }
            return TK_SHL;
        case '>':
            next(ls);
            if (ls->current == '=') {
                next(ls);
                return TK_GE;
            }
            if (ls->current != '>')
                return '>';
            // After ">>", a third '>' gives TK_LSHR and a '<' gives TK_ROTR; otherwise the token
            // is TK_SHR.
            next(ls);
            if (ls->current == '>') {
                next(ls);
                return TK_LSHR;
            }
            if (ls->current == '<') {
                next(ls);
                return TK_ROTR;
            }
            return TK_SHR;
        case '^':
            next(ls);
            if (ls->current != '^')
                return '^';
            next(ls);
            return TK_BXOR;
        case '~':
            next(ls);
            if (ls->current != '=')
                return '~';
            next(ls);
            return TK_NE;
        case ':':
            next(ls);
            if (ls->current != ':')
                return ':';
            next(ls);
            return TK_DBCOLON;
        case '"':
        case '\'':
            read_string(ls, ls->current, seminfo);
            return TK_STRING;
        case '.':
            // The '.' is saved because it may begin a numeral such as ".5". read_numeral then adds
            // the digits after the point already in the buffer.
            save_and_next(ls);
            if (check_next(ls, ".")) {
                if (check_next(ls, "."))
                    return TK_DOTS;
                return TK_CONCAT;
            }
            if (!lisdigit(ls->current))
                return '.';
            read_numeral(ls, seminfo);
            return TK_NUMBER;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            read_numeral(ls, seminfo);
            return TK_NUMBER;
        case EOZ:
            return TK_EOS;
        default:
            if (isnamestart(ls->current)) {
                do {
                    save_and_next(ls);
                } while (isnamechar(ls->current));
                TString *ts = luaX_newstring(ls, luaZ_buffer(ls->buff), luaZ_bufflen(ls->buff));
                seminfo->ts = ts;
                // For example, "while" sits at index 21, so its extra is 22 and it yields token 21
                // + FIRST_RESERVED.
                if (isreserved(ts))
                    return ts->tsv.extra - 1 + FIRST_RESERVED;
                return TK_NAME;
            }
            /* any other byte is a token of its own */
            int c = ls->current;
            next(ls);
            return c;
        }
    }
}

void luaX_next(LexState *ls)
{
    // lastline keeps the line where the token now being left behind ended, taken before anything
    // more is read.
    ls->lastline = ls->linenumber;
    if (ls->lookahead.token != TK_EOS) {
        ls->t = ls->lookahead;
        ls->lookahead.token = TK_EOS;
    } else {
        ls->t.token = llex(ls, &ls->t.seminfo);
    }
}

int luaX_lookahead(LexState *ls)
{
    // Only one lookahead token fits. The slot must be empty, so two calls with no luaX_next
    // between them are not allowed.
    lua_assert(ls->lookahead.token == TK_EOS);
    ls->lookahead.token = llex(ls, &ls->lookahead.seminfo);
    return ls->lookahead.token;
}
