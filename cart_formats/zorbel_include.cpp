#include "zorbel_include.h"

#include <cstdio>
#include <cstring>

#include "vemo_memory.h"
#include "vemo_stream.h"
#include "zorbel_console.h"
#include "zorbel_hooks.h"
#include "zorbel_tokens.h"

include_info_entry include_info[ZORBEL_MAX_INCLUDES];
int num_includes;

static int is_include_line(const char *line)
{
    while (*line == ' ' || *line == '\t')
        line++;
    return strncmp(line, "#include ", 9) == 0;
}

int zorbel_flatten_includes(const char *source, char *out, size_t capacity)
{
    num_includes = 0;
    if (capacity == 0)
        return ZORBEL_FLATTEN_TOO_LONG;
    out[0] = 0;
    size_t length = 0;
    // A line runs to the next line-break token, so a comment or string over
    // several lines stays in one.
    const char *line = source;
    const char *p = get_first_token(source);
    for (int lines = 0; lines < ZORBEL_FLATTEN_MAX_LINES && *line; lines++) {
        while (tok != TOK_NEWLINE && tok != TOK_EOF)
            p = get_next_token(p);
        const char *end = tok == TOK_EOF ? line + strlen(line) : p;
        if (is_include_line(line)) {
            out[0] = 0;
            zorbel_print_col("can not #include", 6);
            return ZORBEL_FLATTEN_INCLUDE;
        }
        size_t n = (size_t)(end - line);
        if (length + n >= capacity) {
            out[0] = 0;
            return ZORBEL_FLATTEN_TOO_LONG;
        }
        memcpy(out + length, line, n);
        length += n;
        out[length] = 0;
        line = end;
        if (tok == TOK_EOF)
            break;
        p = get_next_token(p);
    }
    return ZORBEL_FLATTEN_OK;
}

void zorbel_include_install_hook()
{
    zorbel_hook.flatten_includes = zorbel_flatten_includes;
}

int last_included_files()
{
    return num_includes;
}

int included_start(int n)
{
    return n >= 0 && n < num_includes ? include_info[n].first_line : 0;
}

int included_end(int n)
{
    return n >= 0 && n < num_includes ? include_info[n].last_line : 0;
}

const char *included_name(int n)
{
    return n >= 0 && n < num_includes ? include_info[n].name : nullptr;
}

int convert_binary_file_to_hex(const char *source, const char *target)
{
    vemo_stream *in = vemo_fopen(source, "rb");
    if (!in)
        return 1;
    uint8_t *data = (uint8_t *)vemo_malloc(ZORBEL_HEX_FILE_MAX);
    int n = data ? vemo_fread(data, 1, ZORBEL_HEX_FILE_MAX, in) : 0;
    vemo_fclose(in);
    if (!data)
        return 1;
    vemo_stream *out = vemo_fopen(target, "w");
    if (!out) {
        vemo_free(data);
        return 2;
    }
    static const char digits[] = "0123456789abcdef";
    char pair[2];
    int ok = vemo_fwrite("[cart]", 1, 6, out) == 6;
    for (int i = 0; ok && i < n; i++) {
        pair[0] = digits[data[i] >> 4];
        pair[1] = digits[data[i] & 15];
        ok = vemo_fwrite(pair, 1, 2, out) == 2;
    }
    ok = ok && vemo_fwrite("[/cart]", 1, 7, out) == 7;
    vemo_fclose(out);
    vemo_free(data);
    return ok ? 0 : 2;
}
