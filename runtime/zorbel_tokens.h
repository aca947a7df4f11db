#ifndef ZORBEL_TOKENS_H
#define ZORBEL_TOKENS_H

// The console's own tokenizer: independent of the engine's lexer, it knows
// the dialect's operators and the API names, and measures a cart in tokens.

// Token codes. A single character that is no other token is its own code.
enum {
    TOK_EOF = -1000,
    TOK_NEWLINE = -999,
    TOK_NAME = -998,
    TOK_NUMBER = -997,
    TOK_STRING = -996,
    TOK_COMMENT = -995,
    TOK_FUNCTION = -993,
    TOK_END = -992,
    TOK_FOR = -991,
    TOK_IF = -990,
    TOK_THEN = -989,
    TOK_ELSE = -988,
    TOK_ELSEIF = -987,
    TOK_WHILE = -986,
    TOK_DO = -985,
    TOK_IN = -984,
    TOK_LOCAL = -983,
    TOK_RETURN = -982,
    TOK_REPEAT = -981,
    TOK_UNTIL = -980,
    TOK_GOTO = -979,
    TOK_BREAK = -978,
    TOK_API = -977,
    TOK_NOT = -974,
    TOK_AND = -973,
    TOK_OR = -972,
    TOK_LE = -968,
    TOK_GE = -967,
    TOK_NE = -965,
    TOK_EQ = -964,
    TOK_COMPOUND = -963,
    TOK_CONCAT = -962,
    TOK_CONSTANT = -961,
    TOK_INCLUDE = -960,
    TOK_DOTS = -959,
    TOK_SHL = -957,
    TOK_SHR = -956,
    TOK_LSHR = -955,
    TOK_ROTL = -954,
    TOK_ROTR = -953,
    TOK_XOR = -952,
};

#define ZORBEL_IDENT_SIZE        65536
#define ZORBEL_KEYWORD_SLOTS     8192
#define ZORBEL_KEYWORD_NAME_SIZE 16
#define keyword_hash_start_index 1661

extern int tok;
extern int last_tok;
// Text of the current token; a longer token keeps its first 65535 bytes.
extern char ident[ZORBEL_IDENT_SIZE];
extern int line_num;
extern const char *token_s0;

// Empties the table and inserts the keywords, then the API name list.
void init_keyword_hash_table(int seed);
void add_to_keyword_hash_table(const char *name, int code);
// Code of a name as the table holds it, 0 when absent.
int keyword_hash_lookup(const char *name);

// Restarts on text and scans its first token; returns the position after it.
const char *get_first_token(const char *text);
const char *get_next_token(const char *p);
int get_token();
const char *get_token_ident();
int get_last_token();

int count_tokens(const char *text);
int is_free_token(int code, int previous);
int get_token_color();
const char *find_multiline_end(const char *p);

int is_identifier_char(int c);
int is_alphanum(int c);

#endif
