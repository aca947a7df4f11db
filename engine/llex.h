/*
** The lexer: turns program text into tokens for the parser.
*/
#ifndef llex_h
#define llex_h

#include "lobject.h"
#include "lzio.h"

#define FIRST_RESERVED 257

/* the name of the environment upvalue every chunk has */
#define LUA_ENV "_ENV"

/* token codes; single characters are their byte value */
enum RESERVED {
    /* reserved words */
    TK_AND = FIRST_RESERVED,
    TK_BREAK,
    TK_DO,
    TK_ELSE,
    TK_ELSEIF,
    TK_END,
    TK_FALSE,
    TK_FOR,
    TK_FUNCTION,
    TK_GOTO,
    TK_IF,
    TK_IN,
    TK_LOCAL,
    TK_NIL,
    TK_NOT,
    TK_OR,
    TK_REPEAT,
    TK_RETURN,
    TK_THEN,
    TK_TRUE,
    TK_UNTIL,
    TK_WHILE,
    /* other multi-character tokens */
    TK_CONCAT,
    TK_DOTS,
    TK_EQ,
    TK_GE,
    TK_LE,
    TK_NE,
    TK_DBCOLON,
    TK_EOS,
    TK_NUMBER,
    TK_NAME,
    TK_STRING,
    /* the console's operators */
    TK_SHL,  /* << */
    TK_SHR,  /* >> */
    TK_LSHR, /* >>> */
    TK_ROTL, /* <<> */
    TK_ROTR, /* >>< */
    TK_BXOR  /* ^^ */
};

#define NUM_RESERVED (cast(int, TK_WHILE - FIRST_RESERVED + 1))

typedef union {
    lua_Number r;
    TString *ts;
} SemInfo;

typedef struct Token {
    int token;
    SemInfo seminfo;
} Token;

struct FuncState;
struct Dyndata;

/* the state of the lexer, shared with the parser */
typedef struct LexState {
    int current;          /* current character */
    int linenumber;       /* input line counter */
    int lastline;         /* line of the last token consumed */
    Token t;              /* current token */
    Token lookahead;      /* look-ahead token */
    struct FuncState *fs; /* function being compiled */
    struct lua_State *L;
    ZIO *z;              /* input stream */
    Mbuffer *buff;       /* buffer for tokens */
    struct Dyndata *dyd; /* parser's dynamic data */
    TString *source;     /* current source name */
    TString *envn;       /* the name "_ENV" */
    char decpoint;       /* decimal point of numerals */
} LexState;

void luaX_init(lua_State *L);
void luaX_setinput(lua_State *L, LexState *ls, ZIO *z, TString *source, int firstchar);
TString *luaX_newstring(LexState *ls, const char *str, size_t l);
void luaX_next(LexState *ls);
int luaX_lookahead(LexState *ls);
l_noret luaX_syntaxerror(LexState *ls, const char *s);
const char *luaX_token2str(LexState *ls, int token);

#endif
