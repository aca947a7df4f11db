#include "zorbel_preprocess.h"

#include <cstring>

#include "zorbel_tokens.h"

// The line being rewritten, and beside it one byte per character: 1 where the
// character belongs to a string literal, which no rewrite may touch; and 1
// where a token begins, so that a rescan after a rewrite can stop where it
// meets the old tokens again.
static char line_buffer[ZORBEL_PREPROCESS_LINE_SIZE];
static char string_mask[ZORBEL_PREPROCESS_LINE_SIZE];
static char token_start[ZORBEL_PREPROCESS_LINE_SIZE];
static int line_length;
// A rewritten piece is built here before it goes into the line.
static char format_buffer[ZORBEL_PREPROCESS_LINE_SIZE];
static char format_mask[ZORBEL_PREPROCESS_LINE_SIZE];

static const char *const compound_operators[] = {
    "+=",  "-=",   "*=",   "/=",  "%=",   "\\=", "&=", "|=",
    "^^=", "<<>=", ">><=", "<<=", ">>>=", ">>=", "^=", "..=",
};
#define COMPOUND_OPERATORS ((int)(sizeof compound_operators / sizeof compound_operators[0]))

// What the passes over one line know, so that each pass searches only where
// the previous rewrite could have changed something. The rewrites only move
// text that keeps its string marks, and insert text with no operator in it:
// an operator absent before stays absent, and text before the rewritten
// target keeps its occurrences. When a rescan finds a string mark changed,
// the searches start over from the beginning.
struct pass_state {
    int op_index;  // compound operators before this one occur nowhere
    int op_cursor; // nor does this one before here
    int bang_cursor;
    int bang_none;
};

static int is_blank(char c)
{
    return c == ' ' || c == '\r' || c == '\t' || c == '\b';
}

const char *pstrstr(const char *text, const char *pattern, const char *mask)
{
    size_t n = strlen(pattern);
    for (const char *p = strstr(text, pattern); p; p = strstr(p + 1, pattern)) {
        const char *m = mask + (p - text);
        size_t i = 0;
        while (i < n && !m[i])
            i++;
        if (i == n)
            return p;
    }
    return nullptr;
}

// Position of the pattern outside strings in the line from a position on, or -1.
static int find_outside_strings(const char *pattern, int from = 0)
{
    const char *p = pstrstr(line_buffer + from, pattern, string_mask + from);
    return p ? (int)(p - line_buffer) : -1;
}

// The tokenizer's state belongs to the walk over the source; scanning the
// line in between must not disturb it.
struct tokenizer_state {
    int tok, last_tok, line_num;
    const char *s0;
};

static tokenizer_state save_tokenizer()
{
    return {tok, last_tok, line_num, token_s0};
}

static void restore_tokenizer(const tokenizer_state &s)
{
    tok = s.tok;
    last_tok = s.last_tok;
    line_num = s.line_num;
    token_s0 = s.s0;
}

static const char *skip_blanks(const char *p)
{
    while (is_blank(*p))
        p++;
    return p;
}

// Tokenizes the line from a token start on, renewing the string marks and
// token starts; from resync on, a token that begins where an old one began
// ends the scan, since from there on the text is what was scanned before.
// 1 when some string mark changed.
static int rescan(int from, int resync)
{
    tokenizer_state saved = save_tokenizer();
    int changed = 0;
    const char *p = line_buffer + from;
    const char *end = get_first_token(p);
    for (;;) {
        int a = (int)(p - line_buffer);
        int b = tok == TOK_EOF ? line_length : (int)(end - line_buffer);
        int t = (int)(skip_blanks(p) - line_buffer);
        if (tok == TOK_EOF)
            t = b;
        if (tok != TOK_EOF && t >= resync && token_start[t])
            break;
        for (int i = a; i < b; i++) {
            char mark = tok == TOK_STRING && i >= t;
            changed |= string_mask[i] != mark;
            string_mask[i] = mark;
            token_start[i] = 0;
        }
        if (tok == TOK_EOF)
            break;
        token_start[t] = 1;
        p = end;
        end = get_next_token(p);
    }
    restore_tokenizer(saved);
    return changed;
}

static void recompute_string_mask()
{
    memset(token_start, 0, (size_t)line_length + 1);
    rescan(0, line_length + 1);
}

// Appends n characters with their string marks (null: none) to the format
// buffer; 0 when they do not fit.
static int format_append(int *length, const char *text, const char *mask, int n)
{
    if (n <= 0)
        return 1;
    if (*length + n > ZORBEL_PREPROCESS_LINE_SIZE - 1)
        return 0;
    memcpy(format_buffer + *length, text, (size_t)n);
    if (mask)
        memcpy(format_mask + *length, mask, (size_t)n);
    else
        memset(format_mask + *length, 0, (size_t)n);
    *length += n;
    return 1;
}

static int format_literal(int *length, const char *text)
{
    return format_append(length, text, nullptr, (int)strlen(text));
}

// Part of the line, with its string marks.
static int format_line(int *length, int from, int n)
{
    return format_append(length, line_buffer + from, string_mask + from, n);
}

// The format buffer becomes the whole line.
static void format_commit(int length)
{
    memcpy(line_buffer, format_buffer, (size_t)length);
    memcpy(string_mask, format_mask, (size_t)length);
    line_buffer[length] = 0;
    string_mask[length] = 0;
    line_length = length;
}

// Replaces [from, to) of the line by the n characters of the format buffer;
// 0 when the line would not fit.
static int splice(int from, int to, int n)
{
    int length = line_length - (to - from) + n;
    if (length > ZORBEL_PREPROCESS_LINE_SIZE - 1)
        return 0;
    size_t tail = (size_t)(line_length - to);
    memmove(line_buffer + from + n, line_buffer + to, tail);
    memmove(string_mask + from + n, string_mask + to, tail);
    memmove(token_start + from + n, token_start + to, tail);
    memcpy(line_buffer + from, format_buffer, (size_t)n);
    memcpy(string_mask + from, format_mask, (size_t)n);
    memset(token_start + from, 0, (size_t)n);
    line_length = length;
    line_buffer[length] = 0;
    string_mask[length] = 0;
    token_start[length] = 0;
    return 1;
}

static int is_target_char(unsigned char c)
{
    return is_alphanum(c) || c == '.';
}

// The "[" that matches the "]" at i, or 0 when it has none.
static int matching_open_bracket(int i)
{
    int depth = 0;
    for (int j = i; j >= 0; j--) {
        if (line_buffer[j] == ']')
            depth++;
        else if (line_buffer[j] == '[' && --depth == 0)
            return j;
    }
    return 0;
}

static int is_rhs_operator(int code)
{
    switch (code) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '.':
    case '#':
    case '$':
    case '%':
    case '&':
    case ':':
    case '@':
    case '\\':
    case '^':
    case '|':
    case '~':
    case TOK_CONCAT:
    case TOK_LE:
    case TOK_GE:
    case TOK_EQ:
    case TOK_NE:
    case TOK_AND:
    case TOK_OR:
    case TOK_NOT:
    case TOK_SHL:
    case TOK_SHR:
    case TOK_LSHR:
    case TOK_ROTL:
    case TOK_ROTR:
    case TOK_XOR:
        return 1;
    default:
        return 0;
    }
}

// Where right_hand_side_end is in the expression: before an operand, inside
// brackets, or just after an operand (where another operand ends it).
enum { RHS_WANTS_OPERAND, RHS_IN_BRACKETS, RHS_AFTER_OPERAND };

// Where the right-hand side that begins at from ends: the end of its last
// token, or the end of the line.
static int right_hand_side_end(int from)
{
    tokenizer_state saved = save_tokenizer();
    int state = RHS_WANTS_OPERAND, depth = 0;
    int result = line_length;
    int previous_end = from;
    const char *p = get_first_token(line_buffer + from);
    while (tok != TOK_EOF) {
        if (state == RHS_IN_BRACKETS) {
            if (tok == '(' || tok == '[' || tok == '{')
                depth++;
            else if ((tok == ')' || tok == ']' || tok == '}') && --depth == 0)
                state = RHS_AFTER_OPERAND;
        } else if (tok == '(' || tok == '[' || tok == '{') {
            state = RHS_IN_BRACKETS;
            depth = 1;
        } else if (is_rhs_operator(tok)) {
            state = RHS_WANTS_OPERAND;
        } else if (state == RHS_AFTER_OPERAND) {
            result = previous_end;
            break;
        } else {
            state = RHS_AFTER_OPERAND;
        }
        previous_end = (int)(p - line_buffer);
        p = get_next_token(p);
    }
    restore_tokenizer(saved);
    return result;
}

// target = target op (rhs) rest, in place. *changed_from is where the line
// changed; the result is -1 when it does not fit, else whether a string mark
// changed on the way.
static int rewrite_compound(int position, const char *op, int *changed_from)
{
    int op_length = (int)strlen(op);
    int end = position - 1;
    while (end >= 0 && line_buffer[end] == ' ')
        end--;
    int start = end;
    if (start >= 0) {
        if (line_buffer[start] == ']')
            start = matching_open_bracket(start);
        while (start > 0) {
            unsigned char c = (unsigned char)line_buffer[start - 1];
            if (c == ']')
                start = matching_open_bracket(start - 1);
            else if (is_target_char(c))
                start--;
            else
                break;
        }
        while (start <= end && ((line_buffer[start] >= '0' && line_buffer[start] <= '9') ||
                                line_buffer[start] == '.'))
            start++;
    } else {
        start = 0;
    }
    int rhs = position + op_length;
    int rhs_end = right_hand_side_end(rhs);

    char written_op[8];
    memcpy(written_op, op, (size_t)op_length - 1);
    written_op[op_length - 1] = 0;

    int n = 0;
    if (!(format_literal(&n, " = ") && format_line(&n, start, end + 1 - start) &&
          format_literal(&n, " ") && format_literal(&n, written_op) && format_literal(&n, " (") &&
          format_line(&n, rhs, rhs_end - rhs) && format_literal(&n, ") ") &&
          splice(end + 1, rhs_end, n)))
        return -1;
    *changed_from = end + 1;
    // tokens before this point scanned only text that is unchanged
    int from = end + 1 - 16;
    while (from > 0 && !token_start[from])
        from--;
    if (from < 0)
        from = 0;
    return rescan(from, end + 1 + n);
}

// One pass: 1 when it changed the line, 0 when not, -1 when it overflowed.
static int rewrite_pass(pass_state *ps)
{
    int bang = -1;
    if (!ps->bang_none) {
        bang = find_outside_strings("!=", ps->bang_cursor);
        if (bang >= 0) {
            // "!=" and "~=" scan alike: no mark changes
            line_buffer[bang] = '~';
            ps->bang_cursor = bang + 1;
        } else {
            ps->bang_none = 1;
        }
    }
    while (ps->op_index < COMPOUND_OPERATORS) {
        const char *op = compound_operators[ps->op_index];
        int position = find_outside_strings(op, ps->op_cursor);
        if (position < 0) {
            ps->op_index++;
            ps->op_cursor = 0;
            continue;
        }
        if (position == 0) {
            // left alone, and every later pass would find it first again
            ps->op_index = COMPOUND_OPERATORS;
            break;
        }
        int changed_from = 0;
        int marks_changed = rewrite_compound(position, op, &changed_from);
        if (marks_changed < 0)
            return -1;
        if (marks_changed) {
            *ps = pass_state{0, 0, 0, 0};
        } else {
            ps->op_cursor = changed_from;
            if (ps->bang_cursor > changed_from)
                ps->bang_cursor = changed_from;
        }
        return 1;
    }
    return bang >= 0;
}

// Earlier of the first "kw(" and the first "kw " outside strings, or -1.
static int find_keyword(const char *paren, const char *blank)
{
    int a = find_outside_strings(paren);
    int b = find_outside_strings(blank);
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return a < b ? a : b;
}

static int is_name_start(unsigned char c)
{
    return is_identifier_char(c);
}

// "kw (cond) stmt" becomes "kw (cond) then stmt end " (or do); 0 when the
// result does not fit.
static int rewrite_one_line(int position, int keyword_length, const char *join)
{
    if (position > 0 && line_buffer[position - 1] != ' ' && line_buffer[position - 1] != '\t')
        return 1;
    int q = position + keyword_length;
    while (line_buffer[q] == ' ' || line_buffer[q] == '\t')
        q++;
    if (line_buffer[q] != '(')
        return 1;
    int depth = 1, close = -1;
    for (int i = q + 1; i < line_length && line_buffer[i] != '\n'; i++) {
        if (string_mask[i])
            continue;
        if (line_buffer[i] == '(') {
            depth++;
        } else if (line_buffer[i] == ')' && --depth == 0) {
            close = i;
            break;
        }
    }
    if (close < 0 || close + 1 >= line_length)
        return 1;
    int s = close + 1;
    while (line_buffer[s] == ' ' || line_buffer[s] == '\t')
        s++;
    if (!is_name_start((unsigned char)line_buffer[s]))
        return 1;
    int e = s;
    while (is_alphanum(line_buffer[e]))
        e++;
    if ((e - s == 3 && strncmp(line_buffer + s, "and", 3) == 0) ||
        (e - s == 2 && strncmp(line_buffer + s, "or", 2) == 0))
        return 1;
    int n = 0;
    return format_line(&n, 0, close + 1) && format_literal(&n, join) &&
           format_line(&n, close + 1, line_length - close - 1) && format_literal(&n, " end ") &&
           (format_commit(n), 1);
}

static int print_shorthand()
{
    int q = 0;
    while (line_buffer[q] == ' ' || line_buffer[q] == '\t')
        q++;
    if (line_buffer[q] != '?')
        return 1;
    int n = 0;
    return format_line(&n, 0, q) && format_literal(&n, "print(") &&
           format_line(&n, q + 1, line_length - q - 1) && format_literal(&n, ")") &&
           (format_commit(n), 1);
}

struct line_collector {
    const char *pos;
    int first;
    int at_end;
};

// Reads one line of tokens into the line buffer; the line breaks skipped are
// counted in *breaks. 0 when the line does not fit.
static int collect_line(line_collector *c, int *breaks, int *has_then, int *has_do)
{
    line_length = 0;
    *breaks = 0;
    *has_then = *has_do = 0;
    int tokens = 0;
    while (tokens < ZORBEL_PREPROCESS_MAX_LINE_TOKENS) {
        const char *from = c->pos;
        const char *end = c->first ? get_first_token(from) : get_next_token(from);
        c->first = 0;
        c->pos = end;
        if (tok == TOK_EOF) {
            c->at_end = 1;
            break;
        }
        if (tok == TOK_NEWLINE) {
            (*breaks)++;
            break;
        }
        const char *start = skip_blanks(from);
        if (start > end)
            start = end;
        if (tok == TOK_COMMENT) {
            for (const char *p = start; p < end; p++)
                *breaks += *p == '\n';
            continue;
        }
        int n = (int)(end - from);
        if (line_length + n > ZORBEL_PREPROCESS_LINE_SIZE - 1)
            return 0;
        memcpy(line_buffer + line_length, from, (size_t)n);
        memset(string_mask + line_length, tok == TOK_STRING, (size_t)n);
        memset(string_mask + line_length, 0, (size_t)(start - from));
        line_length += n;
        if (tok == TOK_THEN)
            *has_then = 1;
        if (tok == TOK_DO)
            *has_do = 1;
        tokens++;
    }
    line_buffer[line_length] = 0;
    string_mask[line_length] = 0;
    return 1;
}

static int rewrite_line(int has_then, int has_do)
{
    if (!print_shorthand())
        return ZORBEL_PREPROCESS_LINE_TOO_LONG;
    recompute_string_mask();
    pass_state ps = {0, 0, 0, 0};
    for (;;) {
        int r = rewrite_pass(&ps);
        if (r < 0)
            return ZORBEL_PREPROCESS_LINE_TOO_LONG;
        if (r == 0)
            break;
    }
    int ok = 1;
    int position = has_then ? -1 : find_keyword("if(", "if ");
    if (position >= 0)
        ok = rewrite_one_line(position, 2, " then ");
    else if (!has_do && (position = find_keyword("while(", "while ")) >= 0)
        ok = rewrite_one_line(position, 5, " do ");
    return ok ? ZORBEL_PREPROCESS_OK : ZORBEL_PREPROCESS_LINE_TOO_LONG;
}

int zorbel_preprocess(const char *source, char *output, size_t capacity)
{
    if (capacity == 0)
        return ZORBEL_PREPROCESS_TOO_LONG;
    output[0] = 0;
    size_t out_length = 0;
    line_collector c = {source, 1, 0};
    int result = ZORBEL_PREPROCESS_OK;
    for (int lines = 0; !c.at_end; lines++) {
        if (lines >= ZORBEL_PREPROCESS_MAX_LINES) {
            result = ZORBEL_PREPROCESS_TOO_LONG;
            break;
        }
        int breaks, has_then, has_do;
        if (!collect_line(&c, &breaks, &has_then, &has_do)) {
            result = ZORBEL_PREPROCESS_LINE_TOO_LONG;
            break;
        }
        result = rewrite_line(has_then, has_do);
        if (result != ZORBEL_PREPROCESS_OK)
            break;
        if (out_length + (size_t)line_length + (size_t)breaks >= capacity) {
            result = ZORBEL_PREPROCESS_TOO_LONG;
            break;
        }
        memcpy(output + out_length, line_buffer, (size_t)line_length);
        out_length += (size_t)line_length;
        memset(output + out_length, '\n', (size_t)breaks);
        out_length += (size_t)breaks;
        output[out_length] = 0;
    }
    if (result != ZORBEL_PREPROCESS_OK)
        output[0] = 0;
    return result;
}
