/*
** String functions. The console registers sub alone; the others are built
** but unreachable from a console program. Positions and lengths are whole
** numbers: arguments are taken by their integer parts, results shifted into
** 16.16.
*/
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

/* a position counted from the end (negative) as one from the start */
static long long posrelat(long long pos, size_t len)
{
    // -1 names the last byte. For a length of 5: -1 gives 5, -5 gives 1, and -6 gives 0, which
    // callers then clamp up to 1.
    if (pos >= 0)
        return pos;
    if ((size_t)(-pos) > len)
        return 0;
    return (long long)len + pos + 1;
}

// Both ends go through posrelat and are then clamped into 1..l. For "hello" with 2 and -2, start
// is 2 and end is 4, giving "ell". When start passes end, the result is the empty string. A
// missing end defaults to -1, the last byte.
int str_sub(lua_State *L)
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    long long start = posrelat(luaL_checkinteger(L, 2), l);
    long long end = posrelat(luaL_optinteger(L, 3, -1), l);
    if (start < 1)
        start = 1;
    if (end > (long long)l)
        end = (long long)l;
    if (start <= end)
        lua_pushlstring(L, s + start - 1, (size_t)(end - start + 1));
    else
        lua_pushliteral(L, "");
    return 1;
}

// Casts the count to a 32-bit word and moves it into the upper 16 bits, so 3 is pushed as 196608.
#define push_count(L, n) lua_pushnumber(L, (lua_Number)((uint32_t)(n) << 16))

// The byte length, pushed in 16.16 form.
static int str_len(lua_State *L)
{
    size_t l;
    luaL_checklstring(L, 1, &l);
    push_count(L, l);
    return 1;
}

// The buffer is sized for exactly l bytes and filled from the source's last byte back to its
// first.
static int str_reverse(lua_State *L)
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    luaL_Buffer b;
    char *p = luaL_buffinitsize(L, &b, l);
    for (size_t i = 0; i < l; i++)
        p[i] = s[l - i - 1];
    luaL_pushresultsize(&b, l);
    return 1;
}

/* the string argument with every byte mapped through f */
static int str_map(lua_State *L, int (*f)(int))
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    luaL_Buffer b;
    // Each byte goes to f as an unsigned char value, the range that the ctype functions accept.
    char *p = luaL_buffinitsize(L, &b, l);
    for (size_t i = 0; i < l; i++)
        p[i] = (char)f((unsigned char)s[i]);
    luaL_pushresultsize(&b, l);
    return 1;
}

static int str_lower(lua_State *L)
{
    return str_map(L, tolower);
}

static int str_upper(lua_State *L)
{
    return str_map(L, toupper);
}

// Caps the size of a repeated string.
#define MAXSIZE ((size_t)INT_MAX)

// An n of 0 or less yields the empty string. The separator goes only between copies: "ab", 3, ","
// gives "ab,ab,ab", with a total of 3*2 + 2*1 = 8.
static int str_rep(lua_State *L)
{
    size_t l, lsep;
    const char *s = luaL_checklstring(L, 1, &l);
    int n = luaL_checkint(L, 2);
    const char *sep = luaL_optlstring(L, 3, "", &lsep);
    if (n <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // The first test catches l + lsep wrapping around. The second keeps n*(l + lsep) below
    // MAXSIZE, which bounds total, since total is n*l + (n-1)*lsep.
    if (l + lsep < l || l + lsep >= MAXSIZE / (size_t)n)
        return luaL_error(L, "resulting string too large");
    size_t total = (size_t)n * l + (size_t)(n - 1) * lsep;
    luaL_Buffer b;
    char *p = luaL_buffinitsize(L, &b, total);
    // Writes n-1 copies, each followed by the separator; the last copy is written after the loop,
    // with no separator.
    while (n-- > 1) {
        memcpy(p, s, l);
        p += l;
        if (lsep > 0) {
            memcpy(p, sep, lsep);
            p += lsep;
        }
    }
    memcpy(p, s, l);
    luaL_pushresultsize(&b, total);
    return 1;
}

// The first position defaults to 1 and the last defaults to the first, both then clamped into the
// string. "abc", 1, -1 returns three values, the bytes 97, 98 and 99, each shifted into 16.16.
static int str_byte(lua_State *L)
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    long long posi = posrelat(luaL_optinteger(L, 2, 1), l);
    long long pose = posrelat(luaL_optinteger(L, 3, (lua_Integer)posi), l);
    if (posi < 1)
        posi = 1;
    if (pose > (long long)l)
        pose = (long long)l;
    if (posi > pose)
        return 0;
    int n = (int)(pose - posi + 1);
    // Needs one stack slot per returned byte; a slice too long for the stack raises an error.
    luaL_checkstack(L, n, "string slice too long");
    for (int i = 0; i < n; i++)
        push_count(L, (unsigned char)s[posi + i - 1]);
    return n;
}

// Each argument must fit in an unsigned char. The cast round-trips only for 0 to 255, so 256 or -1
// fails the argcheck.
static int str_char(lua_State *L)
{
    int n = lua_gettop(L);
    luaL_Buffer b;
    char *p = luaL_buffinitsize(L, &b, (size_t)n);
    for (int i = 1; i <= n; i++) {
        int c = luaL_checkint(L, i);
        luaL_argcheck(L, (unsigned char)c == c, i, "value out of range");
        p[i - 1] = (char)c;
    }
    luaL_pushresultsize(&b, (size_t)n);
    return 1;
}

/*
** Pattern matching: a backtracking matcher over the pattern text, with
** captures as (start, length) pairs; a length of CAP_POSITION marks a
** position capture.
*/

#define LUA_MAXCAPTURES 32
// A capture length of CAP_UNFINISHED means its '(' has not been closed yet.
#define CAP_UNFINISHED  (-1)
#define CAP_POSITION    (-2)
#define L_ESC           '%'
// A pattern holding none of these characters is searched for as plain text by find.
#define SPECIALS        "^$*+?.([%-"
/* how deep the matcher may recurse before it gives up */
#define MAXCCALLS 200

// matchdepth counts the recursion still allowed. src_init and src_end bound the subject, and p_end
// bounds the pattern, so both may contain NUL bytes.
typedef struct MatchState {
    int matchdepth;
    const char *src_init;
    const char *src_end;
    const char *p_end;
    lua_State *L;
    int level; /* captures made or open */
    struct {
        const char *init;
        ptrdiff_t len;
    } capture[LUA_MAXCAPTURES];
} MatchState;

static const char *match(MatchState *ms, const char *s, const char *p);

// l arrives as the digit character, and '1' maps to index 0. It is an error to refer to a capture
// that does not exist or is still open, as in "(a%1)".
static int check_capture(MatchState *ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == CAP_UNFINISHED)
        return luaL_error(ms->L, "invalid capture index %%%d", (int)((uint32_t)(l + 1) << 16));
    return l;
}

// Finds the innermost open capture, the highest index whose length is still unfinished. A ')' with
// no open '(' is an error.
static int capture_to_close(MatchState *ms)
{
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].len == CAP_UNFINISHED)
            return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

/* the end of the single-character class at p */
static const char *classEnd(MatchState *ms, const char *p)
{
    // Returns the pointer just past the class: past both characters of "%a", past the ']' of
    // "[abc]", and past the single character otherwise.
    switch (*p++) {
    case L_ESC:
        if (p == ms->p_end)
            luaL_error(ms->L, "malformed pattern (ends with " LUA_QL("%%") ")");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        do { /* a ']' right after the '[' is a member */
            if (p == ms->p_end)
                luaL_error(ms->L, "malformed pattern (missing " LUA_QL("]") ")");
            // An escaped character inside a set is skipped as a pair, so "%]" does not close the
            // set.
            if (*(p++) == L_ESC && p < ms->p_end)
                p++;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// A lower-case letter selects a class, and its upper-case form selects the complement, so %D
// matches any non-digit. Any other character compares literally, so "%." matches a dot.
static int match_class(int c, int cl)
{
    int res;
    switch (tolower(cl)) {
    case 'a':
        res = isalpha(c);
        break;
    case 'c':
        res = iscntrl(c);
        break;
    case 'd':
        res = isdigit(c);
        break;
    case 'g':
        res = isgraph(c);
        break;
    case 'l':
        res = islower(c);
        break;
    case 'p':
        res = ispunct(c);
        break;
    case 's':
        res = isspace(c);
        break;
    case 'u':
        res = isupper(c);
        break;
    case 'w':
        res = isalnum(c);
        break;
    case 'x':
        res = isxdigit(c);
        break;
    case 'z': /* the old class of the NUL byte */
        res = (c == 0);
        break;
    default:
        return cl == c; /* an escaped character stands for itself */
    }
    if (isupper(cl)) /* the complement */
        res = !res;
    return res != 0;
}

// p points at the '[' and ec at the closing ']'. A leading '^' inverts the result, so for [^0-9]
// the byte '5' gives 0.
static int matchbracketclass(int c, const char *p, const char *ec)
{
    int sig = 1;
    if (*(p + 1) == '^') {
        sig = 0;
        p++;
    }
    while (++p < ec) {
        if (*p == L_ESC) {
            p++;
            if (match_class(c, (unsigned char)*p))
                return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if ((unsigned char)*(p - 2) <= c && c <= (unsigned char)*p)
                return sig;
        } else if ((unsigned char)*p == c) {
            return sig;
        }
    }
    return !sig;
}

// Fails at the end of the subject for every class. For a set, ep-1 is its closing ']'.
static int singlematch(MatchState *ms, const char *s, const char *p, const char *ep)
{
    if (s >= ms->src_end)
        return 0;
    int c = (unsigned char)*s;
    switch (*p) {
    case '.':
        return 1;
    case L_ESC:
        return match_class(c, (unsigned char)*(p + 1));
    case '[':
        return matchbracketclass(c, p, ep - 1);
    default:
        return (unsigned char)*p == c;
    }
}

// For %bxy, counts depth: +1 at each x and -1 at each y. It returns the position just past the y
// that brings the depth to 0. For example, %b() on "(a(b)c)d" returns a pointer to the 'd'.
static const char *matchbalance(MatchState *ms, const char *s, const char *p)
{
    // Both delimiter characters must be present in the pattern.
    if (p >= ms->p_end - 1)
        luaL_error(ms->L, "malformed pattern (missing arguments to " LUA_QL("%%b") ")");
    if (*s != *p)
        return NULL;
    int b = *p, e = *(p + 1), cont = 1;
    while (++s < ms->src_end) {
        if (*s == e) {
            if (--cont == 0)
                return s + 1;
        } else if (*s == b) {
            cont++;
        }
    }
    return NULL;
}

/* the longest run of the item, then back off until the rest matches */
static const char *max_expand(MatchState *ms, const char *s, const char *p, const char *ep)
{
    // i counts how many repeats of the item match in a row. The rest of the pattern (ep+1 skips
    // the suffix) is then tried from the longest run down to zero repeats.
    ptrdiff_t i = 0;
    while (singlematch(ms, s + i, p, ep))
        i++;
    while (i >= 0) {
        const char *res = match(ms, s + i, ep + 1);
        if (res)
            return res;
        i--;
    }
    return NULL;
}

/* the shortest run of the item that lets the rest match */
static const char *min_expand(MatchState *ms, const char *s, const char *p, const char *ep)
{
    // Tries the rest of the pattern first and consumes one more item only when that fails, so the
    // shortest workable run wins.
    for (;;) {
        const char *res = match(ms, s, ep + 1);
        if (res != NULL)
            return res;
        if (singlematch(ms, s, p, ep))
            s++;
        else
            return NULL;
    }
}

// what is CAP_UNFINISHED for a normal capture or CAP_POSITION for "()". On failure the level is
// restored, so backtracking sees the captures as they were.
static const char *start_capture(MatchState *ms, const char *s, const char *p, int what)
{
    int level = ms->level;
    if (level >= LUA_MAXCAPTURES)
        luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char *res = match(ms, s, p);
    if (res == NULL)
        ms->level--; /* undo the capture */
    return res;
}

// Fixes the capture's length before matching the rest. If the rest fails, the capture is reopened
// so that an outer backtrack can close it elsewhere.
static const char *end_capture(MatchState *ms, const char *s, const char *p)
{
    int l = capture_to_close(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char *res = match(ms, s, p);
    if (res == NULL)
        ms->capture[l].len = CAP_UNFINISHED;
    return res;
}

// A back-reference %1 to %9 matches the same bytes the capture took, provided that many bytes
// remain.
static const char *match_capture(MatchState *ms, const char *s, int l)
{
    l = check_capture(ms, l);
    size_t len = (size_t)ms->capture[l].len;
    if ((size_t)(ms->src_end - s) >= len && memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return NULL;
}

// Loops over plain pattern items and recurses only for captures, '?' and repetitions. Every call
// decrements matchdepth, and done restores it on the way out, so nesting deeper than MAXCCALLS
// raises "pattern too complex".
static const char *match(MatchState *ms, const char *s, const char *p)
{
    if (ms->matchdepth-- == 0)
        luaL_error(ms->L, "pattern too complex");
    while (p != ms->p_end) {
        switch (*p) {
        case '(':
            // "()" is a position capture; both of its characters are skipped.
            if (*(p + 1) == ')')
                s = start_capture(ms, s, p + 2, CAP_POSITION);
            else
                s = start_capture(ms, s, p + 1, CAP_UNFINISHED);
            goto done;
        case ')':
            s = end_capture(ms, s, p + 1);
            goto done;
        case '$':
            if (p + 1 == ms->p_end) { /* the end of the subject */
                s = (s == ms->src_end) ? s : NULL;
                goto done;
            }
            // A '$' anywhere but at the pattern's end falls through and is matched as an ordinary
            // character.
            break;
        case L_ESC:
            switch (*(p + 1)) {
            case 'b':
                s = matchbalance(ms, s, p + 2);
                if (s != NULL) {
                    // Skips the four characters of "%bxy".
                    p += 4;
                    continue;
                }
                goto done;
            // %f[set] matches the empty string at a place where the previous byte is not in the
            // set and the current byte is. The start and the end of the subject count as '\0', so
            // %f[%w] matches at the start of "hi".
            case 'f': {
                p += 2;
                if (*p != '[')
                    luaL_error(ms->L, "missing " LUA_QL("[") " after " LUA_QL("%%f") " in pattern");
                const char *ep = classEnd(ms, p);
                int previous = (s == ms->src_init) ? '\0' : (unsigned char)*(s - 1);
                int current = (s < ms->src_end) ? (unsigned char)*s : '\0';
                if (!matchbracketclass(previous, p, ep - 1) &&
                    matchbracketclass(current, p, ep - 1)) {
                    p = ep;
                    continue;
                }
                s = NULL;
                goto done;
            }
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
                // A '0' becomes index -1 in check_capture and raises an error there.
                s = match_capture(ms, s, (unsigned char)*(p + 1));
                if (s != NULL) {
                    p += 2;
                    continue;
                }
                goto done;
            default:
                break;
            }
            break;
        default:
            break;
        }
        /* a single-character class, maybe with a repetition suffix */
        const char *ep = classEnd(ms, p);
        // When the item does not match, the suffixes that allow zero repeats let the matcher skip
        // the item.
        if (!singlematch(ms, s, p, ep)) {
            if (*ep == '*' || *ep == '?' || *ep == '-') { /* zero repetitions are fine */
                p = ep + 1;
                continue;
            }
            s = NULL;
            goto done;
        }
        switch (*ep) {
        // Tries the rest after consuming one byte; if that fails, skips the item and goes on
        // without consuming.
        case '?': {
            const char *res = match(ms, s + 1, ep + 1);
            if (res != NULL) {
                s = res;
                goto done;
            }
            p = ep + 1;
            continue;
        }
        case '+':
            // One repeat has already matched here, so the expansion starts at s+1.
            s = max_expand(ms, s + 1, p, ep);
            goto done;
        case '*':
            s = max_expand(ms, s, p, ep);
            goto done;
        case '-':
            s = min_expand(ms, s, p, ep);
            goto done;
        // A plain item consumes one byte, and the loop continues with no recursion.
        default:
            s++;
            p = ep;
            continue;
        }
    }
done:
    ms->matchdepth++;
    return s;
}

/* pushes capture i, or the whole match (s to e) when there are none */
static void push_onecapture(MatchState *ms, int i, const char *s, const char *e)
{
    // An index at or past the capture count is allowed only for 0, which stands for the whole
    // match when the pattern has no captures.
    if (i >= ms->level) {
        if (i == 0)
            lua_pushlstring(ms->L, s, (size_t)(e - s));
        else
            luaL_error(ms->L, "invalid capture index");
        return;
    }
    ptrdiff_t l = ms->capture[i].len;
    if (l == CAP_UNFINISHED)
        luaL_error(ms->L, "unfinished capture");
    // A position capture is pushed as a 1-based index in 16.16 form.
    if (l == CAP_POSITION)
        push_count(ms->L, ms->capture[i].init - ms->src_init + 1);
    else
        lua_pushlstring(ms->L, ms->capture[i].init, (size_t)l);
}

static int push_captures(MatchState *ms, const char *s, const char *e)
{
    // With no captures and s given, the whole match is pushed as the single value. find passes a
    // NULL s, so it pushes only explicit captures.
    int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, nlevels, "too many captures");
    for (int i = 0; i < nlevels; i++)
        push_onecapture(ms, i, s, e);
    return nlevels;
}

// strpbrk stops at a NUL, so the loop restarts just past each NUL. It stops after the piece that
// ends at the terminator, which sits at offset l.
static int nospecials(const char *p, size_t l)
{
    size_t upto = 0;
    do { /* a pattern may hold NULs: look past each one */
        if (strpbrk(p + upto, SPECIALS))
            return 0;
        upto += strlen(p + upto) + 1;
    } while (upto <= l);
    return 1;
}

// memchr finds the first byte, and memcmp checks the remaining l2 bytes. l1 counts the positions
// where a match may still start. For "lo" in "hello": the first 'l' at index 2 fails, the 'l' at
// index 3 is followed by 'o', and index 3 is returned.
static const char *lmemfind(const char *s1, size_t l1, const char *s2, size_t l2)
{
    if (l2 == 0)
        return s1;
    if (l2 > l1)
        return NULL;
    l2--; /* the first byte is found by memchr */
    l1 = l1 - l2;
    const char *init;
    while (l1 > 0 && (init = (const char *)memchr(s1, *s2, l1)) != NULL) {
        init++;
        if (memcmp(init, s2 + 1, l2) == 0)
            return init - 1;
        l1 -= (size_t)(init - s1);
        s1 = init;
    }
    return NULL;
}

// Leaves level unset; callers reset it to 0 before each match attempt.
static void prepstate(MatchState *ms, lua_State *L, const char *s, size_t ls, const char *p,
                      size_t lp)
{
    ms->L = L;
    ms->matchdepth = MAXCCALLS;
    ms->src_init = s;
    ms->src_end = s + ls;
    ms->p_end = p + lp;
}

// find returns the start and end positions followed by the captures. match returns the captures,
// or the whole match when there are none.
static int str_find_aux(lua_State *L, int find)
{
    size_t ls, lp;
    const char *s = luaL_checklstring(L, 1, &ls);
    const char *p = luaL_checklstring(L, 2, &lp);
    long long init = posrelat(luaL_optinteger(L, 3, 1), ls);
    if (init < 1)
        init = 1;
    else if (init > (long long)ls + 1) { /* past the end: nothing can match */
        lua_pushnil(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || nospecials(p, lp))) { /* a plain search */
        const char *s2 = lmemfind(s + init - 1, ls - (size_t)init + 1, p, lp);
        if (s2 != NULL) {
            // Positions are 1-based and inclusive, so "lo" in "hello" gives 4 and 5.
            push_count(L, s2 - s + 1);
            push_count(L, s2 - s + lp);
            return 2;
        }
    } else {
        MatchState ms;
        const char *s1 = s + init - 1;
        // Only a leading '^' anchors. When anchored, the loop stops after the first start
        // position.
        int anchor = (*p == '^');
        if (anchor) {
            p++;
            lp--;
        }
        prepstate(&ms, L, s, ls, p, lp);
        do {
            ms.level = 0;
            const char *res = match(&ms, s1, p);
            if (res != NULL) {
                if (find) {
                    push_count(L, s1 - s + 1);
                    push_count(L, res - s);
                    return push_captures(&ms, NULL, 0) + 2;
                }
                return push_captures(&ms, s1, res);
            }
        } while (s1++ < ms.src_end && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

static int str_find(lua_State *L)
{
    return str_find_aux(L, 1);
}

static int str_match(lua_State *L)
{
    return str_find_aux(L, 0);
}

// The upvalues are the subject, the pattern and the next offset. '^' is not stripped here, so
// match treats it as an ordinary character. When no match remains, nothing is returned and the
// loop ends.
static int gmatch_aux(lua_State *L)
{
    MatchState ms;
    size_t ls, lp;
    const char *s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char *p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    prepstate(&ms, L, s, ls, p, lp);
    /* upvalue 3: where the next search starts, a byte offset kept as a raw word */
    size_t start = (size_t)(uint32_t)lua_tonumber(L, lua_upvalueindex(3));
    for (const char *src = s + start; src <= ms.src_end; src++) {
        ms.level = 0;
        const char *e = match(&ms, src, p);
        if (e != NULL) {
            size_t newstart = (size_t)(e - s);
            if (e == src)
                newstart++; /* an empty match moves one on */
            lua_pushnumber(L, (lua_Number)newstart);
            lua_replace(L, lua_upvalueindex(3));
            return push_captures(&ms, src, e);
        }
    }
    return 0;
}

static int str_gmatch(lua_State *L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    // Drops extra arguments, so the closure gets exactly the subject, the pattern and a starting
    // offset of 0 as its upvalues.
    lua_settop(L, 2);
    lua_pushnumber(L, 0);
    lua_pushcclosure(L, gmatch_aux, 3);
    return 1;
}

// Expands the replacement string: %0 is the whole match, %1 to %9 are captures and %% is a percent
// sign. With capture "a" in match "ab", "%1-%0" gives "a-ab". When there are no captures, %1
// yields the whole match.
static void add_s(MatchState *ms, luaL_Buffer *b, const char *s, const char *e)
{
    size_t l;
    const char *news = lua_tolstring(ms->L, 3, &l);
    for (size_t i = 0; i < l; i++) {
        if (news[i] != L_ESC) {
            luaL_addchar(b, news[i]);
            continue;
        }
        // A trailing '%' reads the string's terminating NUL, which is neither a digit nor '%', so
        // it raises the error.
        i++; /* past the escape */
        if (!isdigit((unsigned char)news[i])) {
            if (news[i] != L_ESC)
                luaL_error(ms->L, "invalid use of " LUA_QL("%c") " in replacement string", L_ESC);
            luaL_addchar(b, news[i]);
        } else if (news[i] == '0') {
            luaL_addlstring(b, s, (size_t)(e - s));
        } else {
            push_onecapture(ms, news[i] - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

// A function receives every capture, and a table is indexed by the first capture or the whole
// match. A result of false or nil keeps the matched text unchanged.
static void add_value(MatchState *ms, luaL_Buffer *b, const char *s, const char *e, int tr)
{
    lua_State *L = ms->L;
    switch (tr) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        int n = push_captures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        push_onecapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    default: /* a number or a string */
        add_s(ms, b, s, e);
        return;
    }
    if (!lua_toboolean(L, -1)) { /* nil or false: keep the original text */
        lua_pop(L, 1);
        lua_pushlstring(L, s, (size_t)(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

static int str_gsub(lua_State *L)
{
    size_t srcl, lp;
    const char *src = luaL_checklstring(L, 1, &srcl);
    const char *p = luaL_checklstring(L, 2, &lp);
    int tr = lua_type(L, 3);
    long long max_s = lua_isnoneornil(L, 4) ? (long long)srcl + 1 : luaL_checkinteger(L, 4);
    luaL_argcheck(L,
                  tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE,
                  3, "string/function/table expected");
    int anchor = (*p == '^');
    if (anchor) {
        p++;
        lp--;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    MatchState ms;
    prepstate(&ms, L, src, srcl, p, lp);
    long long n = 0;
    while (n < max_s) {
        ms.level = 0;
        const char *e = match(&ms, src, p);
        if (e != NULL) {
            n++;
            add_value(&ms, &b, src, e, tr);
        }
        // After a non-empty match, the search moves past it. Otherwise one source byte is copied
        // and the search steps on, so empty matches cannot loop forever. gsub("abc", "x*", "-")
        // gives "-a-b-c-" with a count of 4.
        if (e != NULL && e > src) {
            src = e;
        } else if (src < ms.src_end) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchor)
            break;
    }
    // Appends whatever the loop left unread, when it stops on the limit or the anchor.
    luaL_addlstring(&b, src, (size_t)(ms.src_end - src));
    luaL_pushresult(&b);
    // The substitution count, in 16.16 form.
    push_count(L, n);
    return 2;
}

/*
** format: each conversion is handed to the C library's formatter. Whole
** number conversions take the integer part of the 16.16 value, floating
** ones its exact value as a double.
*/

#define L_FMTFLAGS "-+ #0"
/* the largest conversion spec: '%', flags, width, '.', precision, type, NUL */
#define MAX_FORMAT 32
/* enough for any conversion but %s and %q of long strings */
#define MAX_ITEM 512

// Quotes, backslashes and newlines get a backslash. NUL and control bytes become decimal escapes,
// padded to three digits when a digit follows, so that byte 1 followed by "2" is not read back as
// byte 12.
static void addquoted(luaL_Buffer *b, const char *s, size_t l)
{
    luaL_addchar(b, '"');
    while (l--) {
        if (*s == '"' || *s == '\\' || *s == '\n') {
            luaL_addchar(b, '\\');
            luaL_addchar(b, *s);
        } else if (*s == '\0' || iscntrl((unsigned char)*s)) {
            char buff[10];
            if (!isdigit((unsigned char)*(s + 1)))
                snprintf(buff, sizeof buff, "\\%d", (int)(unsigned char)*s);
            else
                snprintf(buff, sizeof buff, "\\%03d", (int)(unsigned char)*s);
            luaL_addstring(b, buff);
        } else {
            luaL_addchar(b, *s);
        }
        s++;
    }
    luaL_addchar(b, '"');
}

/* copies the spec at strfrmt into form (with its '%'); returns its last character */
static const char *scanformat(lua_State *L, const char *strfrmt, char *form)
{
    // Allows at most five flag characters (sizeof counts the NUL), then two width digits, then an
    // optional '.' with two precision digits; a third digit is an error. For "%-10.3f", form
    // becomes "%-10.3f".
    const char *p = strfrmt;
    while (*p != '\0' && strchr(L_FMTFLAGS, *p) != NULL)
        p++;
    if ((size_t)(p - strfrmt) >= sizeof(L_FMTFLAGS))
        luaL_error(L, "invalid format (repeated flags)");
    if (isdigit((unsigned char)*p))
        p++;
    if (isdigit((unsigned char)*p))
        p++; /* at most two digits of width */
    if (*p == '.') {
        p++;
        if (isdigit((unsigned char)*p))
            p++;
        if (isdigit((unsigned char)*p))
            p++;
    }
    if (isdigit((unsigned char)*p))
        luaL_error(L, "invalid format (width or precision too long)");
    *(form++) = '%';
    memcpy(form, strfrmt, (size_t)(p - strfrmt + 1));
    form += p - strfrmt + 1;
    *form = '\0';
    return p;
}

/* inserts the length modifier len before the conversion at the end of form */
static void addlenmod(char *form, const char *lenmod)
{
    // Turns "%5d" into "%5lld": the conversion letter is overwritten by the modifier and then
    // written again after it.
    size_t l = strlen(form);
    size_t lm = strlen(lenmod);
    char spec = form[l - 1];
    strcpy(form + l - 1, lenmod);
    form[l + lm - 1] = spec;
    form[l + lm] = '\0';
}

static int str_format(lua_State *L)
{
    int top = lua_gettop(L);
    int arg = 1;
    size_t sfl;
    const char *strfrmt = luaL_checklstring(L, arg, &sfl);
    const char *strfrmt_end = strfrmt + sfl;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (strfrmt < strfrmt_end) {
        if (*strfrmt != L_ESC) {
            luaL_addchar(&b, *strfrmt++);
            continue;
        }
        if (*++strfrmt == L_ESC) {
            luaL_addchar(&b, *strfrmt++);
            continue;
        }
        char form[MAX_FORMAT];
        // Each conversion reserves MAX_ITEM bytes in the buffer; nb records how many of them were
        // written, and they are committed by luaL_addsize below.
        char *buff = luaL_prepbuffsize(&b, MAX_ITEM);
        int nb = 0;
        if (++arg > top)
            luaL_argerror(L, arg, "no value");
        strfrmt = scanformat(L, strfrmt, form);
        switch (*strfrmt++) {
        case 'c':
            nb = snprintf(buff, MAX_ITEM, form, (int)luaL_checkinteger(L, arg));
            break;
        case 'd':
        case 'i': {
            addlenmod(form, "ll");
            nb = snprintf(buff, MAX_ITEM, form, (long long)luaL_checkinteger(L, arg));
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            addlenmod(form, "ll");
            long long n = luaL_checkinteger(L, arg);
            // The integer is reinterpreted as unsigned, so negative values print as large unsigned
            // numbers.
            nb = snprintf(buff, MAX_ITEM, form, (unsigned long long)n);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            nb = snprintf(buff, MAX_ITEM, form, (double)luaL_checknumber(L, arg) / VEMO_FIX_ONE);
            break;
        case 'q':
            // %q ignores any flags and width, since form is not used.
            addquoted(&b, luaL_checklstring(L, arg, NULL), lua_rawlen(L, arg));
            break;
        case 's': {
            size_t l;
            const char *s = luaL_tolstring(L, arg, &l);
            // luaL_tolstring leaves the string on the stack. A string of 100 bytes or more with no
            // precision is added whole, since snprintf into MAX_ITEM bytes could cut it. Otherwise
            // it is formatted and then popped.
            if (strchr(form, '.') == NULL && l >= 100) {
                luaL_addvalue(&b); /* no precision and long: the whole string */
            } else {
                nb = snprintf(buff, MAX_ITEM, form, s);
                lua_pop(L, 1);
            }
            break;
        }
        default:
            return luaL_error(L, "invalid option " LUA_QL("%%%c") " to " LUA_QL("format"),
                              *(strfrmt - 1));
        }
        // snprintf returns the length it wanted to write, so the count is capped at MAX_ITEM-1,
        // what fits before its NUL. nb stays 0 for %q and for long %s, which add their own text.
        if (nb > 0)
            luaL_addsize(&b, (size_t)(nb < MAX_ITEM ? nb : MAX_ITEM - 1));
    }
    luaL_pushresult(&b);
    return 1;
}

static const luaL_Reg str_funcs[] = {
    {"byte", str_byte},     {"char", str_char}, {"find", str_find},       {"format", str_format},
    {"gmatch", str_gmatch}, {"gsub", str_gsub}, {"len", str_len},         {"match", str_match},
    {"lower", str_lower},   {"rep", str_rep},   {"reverse", str_reverse}, {"sub", str_sub},
    {"upper", str_upper},   {NULL, NULL}};

// Returns the library table. The stack steps give all strings one shared metatable, through the
// empty string, whose __index is the library.
int luaopen_string(lua_State *L)
{
    luaL_newlib(L, str_funcs);
    /* strings index the library through their shared metatable */
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "");
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    return 1;
}
