/*
 * Splits cart source into tokens one at a time, keeping the current token in globals (tok, ident,
 * last_tok, line_num) that each scan rewrites. Keywords and API names are found in a hash table
 * with one slot per hash value, built from a seed and the API name list. get_first_token rebuilds
 * that table when either has changed and scans the first token. The caller then steps with
 * get_next_token, passing back the position each call returns. count_tokens walks a whole text
 * this way, and get_token_color maps the current token to a colour index.
 */
#include "zorbel_tokens.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vemo_log.h"
#include "zorbel_api.h"

int tok;
// The token before the current one, skipping newlines and comments; it decides whether a minus
// begins a number and whether a name after ':' or '.' is looked up.
int last_tok;
char ident[ZORBEL_IDENT_SIZE];
int line_num;
const char *token_s0;

struct keyword_slot {
    char name[ZORBEL_KEYWORD_NAME_SIZE];
    int32_t code;
};

// A slot whose code is 0 is empty; each slot holds at most one name, so two names with the same
// hash cannot both be stored.
static keyword_slot keyword_table[ZORBEL_KEYWORD_SLOTS];
// What the table was built from: rebuilding it for the same seed and the same
// API list gives the same table, so it is built once per list.
static int table_seed = -1;
static int table_api_version = -1;

static const struct {
    const char *name;
    int code;
} keywords[] = {
    {"function", TOK_FUNCTION},
    {"end", TOK_END},
    {"for", TOK_FOR},
    {"if", TOK_IF},
    {"then", TOK_THEN},
    {"else", TOK_ELSE},
    {"elseif", TOK_ELSEIF},
    {"while", TOK_WHILE},
    {"not", TOK_NOT},
    {"and", TOK_AND},
    {"or", TOK_OR},
    {"do", TOK_DO},
    {"local", TOK_LOCAL},
    {"return", TOK_RETURN},
    {"repeat", TOK_REPEAT},
    {"until", TOK_UNTIL},
    {"goto", TOK_GOTO},
    {"break", TOK_BREAK},
    {"true", TOK_CONSTANT},
    {"false", TOK_CONSTANT},
    {"nil", TOK_CONSTANT},
    {"in", TOK_IN},
    {"foreach", TOK_API},
    {"all", TOK_API},
    {"add", TOK_API},
    {"del", TOK_API},
    {"menuitem", TOK_API},
    {"pairs", TOK_API},
    {"ipairs", TOK_API},
};

// Each step masks to 13 bits and the XOR constant fits in 13 bits, so a non-empty name always
// lands in 0..8191, the table's size. For "a" with seed 1661: 97*1661 = 161117, masked to 5469,
// XOR 0x1c62 gives 2367.
static int keyword_hash(const char *name, int seed)
{
    int h = seed;
    for (const unsigned char *c = (const unsigned char *)name; *c; c++)
        h = ((*c * h) & 0x1fff) ^ 0x1c62;
    return h;
}

// 0 when inserted or ignored, 1 when the slot was taken by another name.
static int insert_name(const char *name, int code, int seed)
{
    // Names of 16 bytes or more are skipped without error, and keyword_hash_lookup also returns 0
    // for them, so such a name always scans as TOK_NAME.
    if (strlen(name) >= ZORBEL_KEYWORD_NAME_SIZE)
        return 0;
    keyword_slot *slot = &keyword_table[keyword_hash(name, seed)];
    // A slot that already holds the same name is overwritten, so a duplicate takes the later code.
    if (slot->code != 0 && strcmp(slot->name, name) != 0)
        return 1;
    snprintf(slot->name, sizeof slot->name, "%s", name);
    slot->code = code;
    return 0;
}

[[noreturn]] static void keyword_collision(const char *name, int seed)
{
    char text[128];
    snprintf(text, sizeof text, "keyword hash collision: %s %s\n", name,
             keyword_table[keyword_hash(name, seed)].name);
    fputs(text, stdout);
    vemo_debug(text);
    vemo_fatal_error(text);
}

void init_keyword_hash_table(int seed)
{
    memset(keyword_table, 0, sizeof keyword_table);
    // A clash among the fixed keywords is fatal.
    for (const auto &k : keywords)
        if (insert_name(k.name, k.code, seed))
            keyword_collision(k.name, seed);
    // For API names the first clash stops the loop, so that name and every later one in the list
    // stay out of the table and scan as TOK_NAME.
    for (int i = 0; i < api_function_names; i++)
        if (insert_name(api_function_name[i], TOK_API, seed))
            break;
    // Recorded so ensure_keyword_table rebuilds only when the seed or the API list changes.
    table_seed = seed;
    table_api_version = api_function_names_version;
}

void add_to_keyword_hash_table(const char *name, int code)
{
    // Before the first build table_seed is -1, and the default seed is used. Any rebuild empties
    // the table, including one that get_first_token triggers, and that drops names added here.
    int seed = table_seed < 0 ? keyword_hash_start_index : table_seed;
    if (insert_name(name, code, seed))
        keyword_collision(name, seed);
}

int keyword_hash_lookup(const char *name)
{
    if (strlen(name) >= ZORBEL_KEYWORD_NAME_SIZE)
        return 0;
    int seed = table_seed < 0 ? keyword_hash_start_index : table_seed;
    const keyword_slot *slot = &keyword_table[keyword_hash(name, seed)];
    // Sharing a slot is not enough; the stored name must match exactly.
    return slot->code != 0 && strcmp(slot->name, name) == 0 ? slot->code : 0;
}

static void ensure_keyword_table()
{
    if (table_seed != keyword_hash_start_index || table_api_version != api_function_names_version)
        init_keyword_hash_table(keyword_hash_start_index);
}

int is_identifier_char(int c)
{
    // Masking to a byte makes a negative char from signed text count by its unsigned value, so
    // every byte from 0x80 up, such as UTF-8 text, stays inside a name.
    c &= 0xff;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == 0x1e || c == 0x1f ||
           c >= 0x80;
}

int is_alphanum(int c)
{
    c &= 0xff;
    return is_identifier_char(c) || (c >= '0' && c <= '9');
}

static int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Past the "]]" closing a "[[" whose inside begins at p, counting nested
// "[["; null when it is never closed.
static const char *long_bracket_end(const char *p)
{
    // Nesting is counted: from just inside "[[", the text "a[[b]]c]]" rises to depth 2, falls back
    // to 1, then ends after the final "]]".
    int depth = 1;
    while (*p) {
        if (p[0] == '[' && p[1] == '[') {
            depth++;
            p += 2;
        } else if (p[0] == ']' && p[1] == ']') {
            p += 2;
            if (--depth == 0)
                return p;
        } else {
            p++;
        }
    }
    return nullptr;
}

const char *find_multiline_end(const char *p)
{
    return long_bracket_end(p);
}

static const char *line_end(const char *p)
{
    while (*p && *p != '\n')
        p++;
    return p;
}

// Whether a minus sign after this token begins a negative number.
static int minus_starts_number(int previous)
{
    // After an operator, an opening bracket, a comma or a keyword that begins an expression, "-1"
    // is one number token; after a name or ')' the minus is its own token. The ranges cover TOK_LE
    // through TOK_COMPOUND and TOK_NOT through TOK_OR.
    switch (previous) {
    case '(':
    case '{':
    case '[':
    case ',':
    case '*':
    case '/':
    case '+':
    case '-':
    case '^':
    case '%':
    case '<':
    case '>':
    case '=':
    case TOK_IF:
    case TOK_ELSEIF:
    case TOK_WHILE:
    case TOK_UNTIL:
    case TOK_RETURN:
        return 1;
    default:
        return (previous >= -970 && previous <= -963) || (previous >= -974 && previous <= -972);
    }
}

static const char *scan_number(const char *p)
{
    // Hex digits are taken in lower case only, and '.' continues any number, so "0x1f.8" is one
    // token.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        while ((*p >= 'a' && *p <= 'f') || is_digit(*p) || *p == '.')
            p++;
    } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        p += 2;
        while (*p == '0' || *p == '1' || *p == '.')
            p++;
    } else {
        while (is_digit(*p) || *p == '.')
            p++;
    }
    return p;
}

static const char *scan_quoted(const char *p)
{
    // A backslash skips the next byte, so an escaped quote does not end the string. An unclosed
    // string ends at the newline or at the end of the text.
    char quote = *p++;
    while (*p && *p != '\n') {
        if (*p == '\\') {
            if (!p[1])
                return p + 1;
            p += 2;
            continue;
        }
        if (*p++ == quote)
            break;
    }
    return p;
}

struct operator_token {
    const char *text;
    int length;
    int code;
};

// The first match wins, and longer operators come first, so ">>>=" is not read as ">>" followed by
// ">=".
static const operator_token operators[] = {
    {">>>=", 4, TOK_COMPOUND}, {"<<=", 3, TOK_COMPOUND}, {">>=", 3, TOK_COMPOUND},
    {"^^=", 3, TOK_COMPOUND},  {">>>", 3, TOK_LSHR},     {">><", 3, TOK_ROTR},
    {"<<>", 3, TOK_ROTL},      {"!=", 2, TOK_NE},        {"~=", 2, TOK_NE},
    {"%=", 2, TOK_COMPOUND},   {"&=", 2, TOK_COMPOUND},  {"*=", 2, TOK_COMPOUND},
    {"+=", 2, TOK_COMPOUND},   {"-=", 2, TOK_COMPOUND},  {"/=", 2, TOK_COMPOUND},
    {"|=", 2, TOK_COMPOUND},   {"<=", 2, TOK_LE},        {"==", 2, TOK_EQ},
    {">=", 2, TOK_GE},         {">>", 2, TOK_SHR},       {"<<", 2, TOK_SHL},
    {"^^", 2, TOK_XOR},
};

static void set_ident(const char *start, const char *end)
{
    size_t n = (size_t)(end - start);
    if (n > ZORBEL_IDENT_SIZE - 1)
        n = ZORBEL_IDENT_SIZE - 1;
    memcpy(ident, start, n);
    ident[n] = 0;
}

// One token at p: sets tok and ident, returns the position after it.
static const char *get_next_token_0(const char *p)
{
    // Newlines and comments are kept out of last_tok so the rules that depend on it look across
    // them.
    if (tok != TOK_NEWLINE && tok != TOK_COMMENT)
        last_tok = tok;
    const char *from = p;
    while (*p == ' ' || *p == '\r' || *p == '\t' || *p == '\b')
        p++;
    const char *start = p;
    const char *end;
    if (!*p) {
        tok = TOK_EOF;
        ident[0] = 0;
        // Returning the starting position keeps later calls at the end reporting TOK_EOF.
        return from;
    }
    unsigned char c = (unsigned char)*p;
    if ((p[0] == '-' && p[1] == '-') || (p[0] == '/' && p[1] == '/')) {
        end = nullptr;
        // "--[[" runs to its matching "]]"; when it is never closed, or for "--" and "//", the
        // comment runs to the end of the line.
        if (p[0] == '-' && p[2] == '[' && p[3] == '[')
            end = long_bracket_end(p + 4);
        if (!end)
            end = line_end(p);
        tok = TOK_COMMENT;
    } else if (c == '-' && (is_digit(p[1]) || (p[1] == '.' && is_digit(p[2]))) &&
               minus_starts_number(last_tok)) {
        end = scan_number(p + 1);
        tok = TOK_NUMBER;
    } else if (is_identifier_char(c)) {
        end = p;
        while (is_alphanum(*end))
            end++;
        set_ident(start, end);
        int code = 0;
        // After ':' or '.' a name is a field, so "x.end" or "a:add" gives TOK_NAME.
        if (last_tok != ':' && last_tok != '.')
            code = keyword_hash_lookup(ident);
        tok = code ? code : TOK_NAME;
        // ident is already set, so the shared tail is skipped.
        return end;
    } else if (c == '\n') {
        end = p + 1;
        tok = TOK_NEWLINE;
        line_num++;
    } else if (c == '"' || c == '\'') {
        end = scan_quoted(p);
        tok = TOK_STRING;
    } else if (p[0] == '[' && p[1] == '[') {
        end = long_bracket_end(p + 2);
        // An unclosed long string takes the rest of the text.
        if (!end)
            end = p + strlen(p);
        tok = TOK_STRING;
    } else if (is_digit(c)) {
        end = scan_number(p);
        tok = TOK_NUMBER;
    } else if (c == '.') {
        if (p[1] == '.' && p[2] == '.') {
            end = p + 3;
            tok = TOK_DOTS;
        } else if (p[1] == '.') {
            end = p + 2;
            tok = TOK_CONCAT;
        } else if (is_digit(p[1])) {
            end = scan_number(p);
            tok = TOK_NUMBER;
        } else {
            end = p + 1;
            tok = '.';
        }
    } else if (strncmp(p, "#include ", 9) == 0) {
        end = line_end(p);
        tok = TOK_INCLUDE;
    } else {
        // Any other byte is its own code unless an operator matches.
        end = p + 1;
        tok = c;
        for (const auto &op : operators)
            if (strncmp(p, op.text, (size_t)op.length) == 0) {
                end = p + op.length;
                tok = op.code;
                break;
            }
    }
    set_ident(start, end);
    return end;
}

static const char *scan_token(const char *p)
{
    const char *next = get_next_token_0(p);
    // Guarantees progress: a scan that returned its own position while text remains moves one byte
    // on, so loops over the text end.
    if (next == p && *p)
        next++;
    return next;
}

const char *get_first_token(const char *text)
{
    ensure_keyword_table();
    // last_tok is reset so the previous text's last token does not steer the minus rule; line_num
    // is not reset here.
    token_s0 = text;
    tok = 0;
    last_tok = 0;
    return scan_token(text);
}

const char *get_next_token(const char *p)
{
    return scan_token(p);
}

int get_token()
{
    return tok;
}

const char *get_token_ident()
{
    return ident;
}

int get_last_token()
{
    return last_tok;
}

// Tokens that cost nothing in the count: closers, separators, end, local, comments, and a number
// directly after '~'.
int is_free_token(int code, int previous)
{
    switch (code) {
    case TOK_EOF:
    case TOK_NEWLINE:
    case TOK_COMMENT:
    case TOK_INCLUDE:
    case TOK_END:
    case TOK_LOCAL:
    case ')':
    case ']':
    case '}':
    case ',':
    case '.':
    case ':':
    case ';':
        return 1;
    case TOK_NUMBER:
        return previous == '~';
    default:
        return 0;
    }
}

int count_tokens(const char *text)
{
    int count = 0;
    const char *p = get_first_token(text);
    for (;;) {
        // TOK_EOF is free, so the final pass counts nothing and only ends the loop.
        if (!is_free_token(tok, last_tok))
            count++;
        if (tok == TOK_EOF)
            break;
        p = get_next_token(p);
    }
    return count;
}

int get_token_color()
{
    // Keyword codes from -994 to -976 other than TOK_API, plus not/and/or, get 14. Operators and
    // single characters fall to 7 through the "> -976" test, and names, newlines and end of text
    // fall through to 6.
    if ((tok >= -994 && tok <= -976 && tok != TOK_API) || tok == TOK_NOT || tok == TOK_AND ||
        tok == TOK_OR)
        return 14;
    if (tok == TOK_API)
        return 11;
    if (tok == TOK_COMMENT)
        return 13;
    if (tok == TOK_STRING || tok == TOK_NUMBER || tok == TOK_CONSTANT)
        return 12;
    if (tok == TOK_INCLUDE)
        return 9;
    if (tok > -976)
        return 7;
    return 6;
}
