#include "zorbel_cart_lua.h"

#include <cstdio>
#include <cstring>

#include "vemo_glyphs.h"
#include "vemo_memory.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_program.h"
#include "zorbel_text_cart.h"

// How the text is laid out: bytes skipped at the start, bytes a character,
// and which byte of a unit holds the character.
struct unit_form {
    int skip;
    int size;
    int at;
};

static unit_form form_of(const uint8_t *b, int n)
{
    auto starts = [&](const char *mark, int k) {
        return n >= k && memcmp(b, mark, (size_t)k) == 0;
    };
    if (starts("\xef\xbb\xbf", 3))
        return {3, 1, 0};
    if (starts("\xff\xfe\x00\x00", 4))
        return {4, 4, 0};
    if (starts("\xff\xfe", 2))
        return {2, 2, 0};
    if (starts("\xfe\xff", 2) && n >= 4 && (b[2] || b[3]))
        return {2, 2, 1};
    if (starts("\x00\x00\xfe\xff", 4))
        return {4, 4, 3};
    return {0, 1, 0};
}

// The units as single-byte text: a character outside one byte becomes "_x"
// and its unit's bytes in hex, so nothing is lost without notice. Carriage
// returns go, and so do NUL characters, which would end the text early.
// out holds 3 bytes per input byte (a 4-byte unit gives 10) plus the NUL.
static void units_to_text(const uint8_t *b, int n, unit_form form, char *out)
{
    char *o = out;
    for (int i = form.skip; i + form.size <= n; i += form.size) {
        const uint8_t *u = b + i;
        bool single = true;
        for (int k = 0; k < form.size; k++)
            if (k != form.at && u[k])
                single = false;
        if (single) {
            char c = (char)u[form.at];
            if (c != '\r' && c != 0)
                *o++ = c;
            continue;
        }
        *o++ = '_';
        *o++ = 'x';
        for (int k = 0; k < form.size; k++)
            o += snprintf(o, 3, "%02x", u[k]);
    }
    *o = 0;
}

// The file's text as the cart's code, ended by a line break when that still
// fits; 1 when the text is over the limit (or the file longer than is read),
// which refuses the cart: cut short it would run as another program.
static int read_code(vemo_stream *f, uint8_t *bytes, char *text, char *glyphs, char *code)
{
    int n = vemo_fread(bytes, 1, LUA_SOURCE_MAX, f);
    if (n < 0)
        n = 0;
    uint8_t more;
    if (n == LUA_SOURCE_MAX && vemo_fread(&more, 1, 1, f) == 1) {
        zorbel_code_refused_length = -1;
        return 1;
    }
    // The whole text counts, not just its first line.
    units_to_text(bytes, n, form_of(bytes, n), text);
    convert_escaped_to_glyphs(text, glyphs);
    size_t len = strlen(glyphs);
    if (len > ZORBEL_CODE_CHAR_LIMIT) {
        zorbel_code_refused_length = (int)len;
        return 1;
    }
    memcpy(code, glyphs, len);
    if (len < ZORBEL_CODE_CHAR_LIMIT)
        code[len++] = '\n';
    code[len] = 0;
    return 0;
}

vemo_zorbel_cart *load_zorbel_cart_lua(const char *path)
{
    zorbel_code_refused_length = 0;
    vemo_stream *f = vemo_fopen(path, "rb");
    if (!f)
        return nullptr;
    uint8_t *bytes = (uint8_t *)vemo_malloc_(LUA_SOURCE_MAX);
    char *text = (char *)vemo_malloc_(3 * LUA_SOURCE_MAX + 1);
    char *glyphs = (char *)vemo_malloc_(3 * LUA_SOURCE_MAX + 1);
    vemo_zorbel_cart *cart = bytes && text && glyphs ? vemo_create_zorbel_cart() : nullptr;
    if (cart && (!cart->code || read_code(f, bytes, text, glyphs, cart->code))) {
        vemo_destroy_zorbel_cart(cart);
        cart = nullptr;
    }
    vemo_fclose(f);
    vemo_free(bytes);
    vemo_free(text);
    vemo_free(glyphs);
    return cart;
}
