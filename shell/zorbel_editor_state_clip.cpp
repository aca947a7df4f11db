// The sound editors' copy and paste. The player has no editor, so nothing
// calls these; they keep the working cart whole whatever they are given.
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_input.h"
#include "vemo_memory.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_editor_state.h"
#include "zorbel_hex.h"
#include "zorbel_include.h"
#include "zorbel_machine.h"
#include "zorbel_memory.h"
#include "zorbel_message.h"

// How long each editor message stays up, in milliseconds, as passed to show_message_2.
#define EDITOR_MESSAGE_MS 2000
#define NOTE_FIELDS       6  // pitch in the octave, octave, waveform, volume, effect, custom
#define NOTE_BYTES        64 // the notes' part of an sfx's memory bytes
#define CHANNEL_OFF       64 // channel values from here play nothing
#define INSTRUMENTS       8  // sfx a custom-instrument note can name
#define BLANK_SPEED       16 // a new cart's

// Either order is accepted: for example, (5,2) becomes (2,5) and passes when count is above 5. The
// swap happens even when the range is then refused.
static int range(int *first, int *last, int count)
{
    if (*first > *last) {
        int t = *first;
        *first = *last;
        *last = t;
    }
    return *first >= 0 && *last < count;
}

static int current_sfx()
{
    int s = pstate->editor_state.sfx;
    // An out-of-range sound effect in the editor gives -1, which makes every caller refuse.
    return s >= 0 && s < VEMO_CART_SFX_COUNT ? s : -1;
}

static int sfx_byte(const vemo_zorbel_cart *cart, int sfx, int k)
{
    // Reads the byte as the cart's memory lays it out: sound effect sfx starts at ZORBEL_MEM_SFX +
    // ZORBEL_SFX_SIZE * sfx.
    return zorbel_peek(nullptr, cart, ZORBEL_MEM_SFX + ZORBEL_SFX_SIZE * sfx + k);
}

static bool same_sfx(const vemo_zorbel_cart *a, int i, const vemo_zorbel_cart *b, int j)
{
    for (int k = 0; k < ZORBEL_SFX_SIZE; k++)
        if (sfx_byte(a, i, k) != sfx_byte(b, j, k))
            return false;
    return true;
}

// An sfx without a note may be written over.
static bool sfx_empty(const vemo_zorbel_cart *cart, int sfx)
{
    // Only the note bytes are looked at, so a sound effect with no notes counts as empty whatever
    // its other bytes hold.
    for (int k = 0; k < NOTE_BYTES; k++)
        if (sfx_byte(cart, sfx, k))
            return false;
    return true;
}

static int instrument_of(const vemo_sfx_note &note)
{
    // A custom note names an instrument with the low three bits of its waveform; for example,
    // waveform 13 names instrument 5.
    return note.custom ? note.waveform & (INSTRUMENTS - 1) : -1;
}

// Sound effects first..first + count - 1 onto the system clipboard as a
// forum sfx code, numbered from 0 in that order; false when it could not.
static bool sfxes_to_clipboard(const vemo_zorbel_cart *cart, int first, int count)
{
    // A fresh cart carries the copies at slots 0 and up, which is what numbers the code from 0.
    vemo_zorbel_cart *clip = vemo_create_zorbel_cart();
    if (!clip)
        return false;
    for (int i = 0; i < count; i++)
        clip->sfx[i] = cart->sfx[first + i];
    convert_sfxes_to_bbs_code(clip, count, nullptr, 0);
    vemo_destroy_zorbel_cart(clip);
    return true;
}

// ---- notes

int do_copy_sfx(int first, int last)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    int s = current_sfx();
    bool whole = first == -1 && last == -1;
    if (whole) {
        first = 0;
        last = VEMO_CART_NOTE_COUNT - 1;
    }
    if (!cart || s < 0 || !range(&first, &last, VEMO_CART_NOTE_COUNT))
        return -1;
    int count = last - first + 1;
    vemo_bitmap *notes = vemo_create_bitmap(NOTE_FIELDS, count, 8);
    if (!notes)
        return -1;
    for (int n = 0; n < count; n++) {
        const vemo_sfx_note &note = cart->sfx[s].notes[first + n];
        // The pitch is split into the pitch within the octave and the octave; pitch 28 becomes 4
        // and 2, and pasting rebuilds 4 + 12*2.
        const int row[NOTE_FIELDS] = {note.pitch % 12, note.pitch / 12, note.waveform,
                                      note.volume,     note.effect,     note.custom};
        for (int f = 0; f < NOTE_FIELDS; f++)
            vemo_put_pixel(notes, f, n, row[f]);
    }
    // The clipboard bitmap is owned by pstate, so the previous one is destroyed before it is
    // replaced.
    vemo_destroy_bitmap(pstate->editor_clipboard);
    pstate->editor_clipboard = notes;
    if (!whole) {
        show_message_2("copied %d notes", EDITOR_MESSAGE_MS, count, 0);
        return count;
    }
    if (!sfxes_to_clipboard(cart, s, 1))
        return -1;
    show_message_2("copied sfx %d", EDITOR_MESSAGE_MS, s, 0);
    return count;
}

int do_paste_sfx(int note)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    const vemo_bitmap *notes = pstate->editor_clipboard;
    int s = current_sfx();
    if (!cart || s < 0 || !notes || notes->w != NOTE_FIELDS || notes->bpp != 8 || note < 0 ||
        note >= VEMO_CART_NOTE_COUNT)
        return -1;
    // The paste stops at the sound effect's end: 10 clipboard notes with only 4 notes left paste
    // 4.
    int count = notes->h < VEMO_CART_NOTE_COUNT - note ? notes->h : VEMO_CART_NOTE_COUNT - note;
    for (int n = 0; n < count; n++) {
        const uint8_t *row = notes->rows[n];
        vemo_sfx_note *to = &cart->sfx[s].notes[note + n];
        to->pitch = row[0] + 12 * row[1];
        to->waveform = row[2];
        to->volume = row[3];
        to->effect = row[4];
        to->custom = row[5];
    }
    show_message_2("pasted %d notes", EDITOR_MESSAGE_MS, count, 0);
    return count;
}

// ---- whole sound effects and patterns

int do_copy_sfxes(int first, int last, int move)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    editor_state *e = &pstate->editor_state;
    if (!cart || !range(&first, &last, VEMO_CART_SFX_COUNT))
        return -1;
    int count = last - first + 1;
    // A copy without move sets the count to 0, which cancels any earlier mark, so the next
    // do_paste_sfxes pastes from the clipboard instead.
    e->sfx_move_first = first;
    e->sfx_move_count = move ? count : 0;
    if (move) {
        show_message_2("marked %d sfx to move", EDITOR_MESSAGE_MS, count, 0);
        return count;
    }
    if (!sfxes_to_clipboard(cart, first, count))
        return -1;
    show_message_2("copied sfxes %d..%d", EDITOR_MESSAGE_MS, first, last);
    return count;
}

int do_copy_patterns(int first, int last, int cut)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    if (!cart || !range(&first, &last, VEMO_CART_PATTERN_COUNT))
        return -1;
    int count = last - first + 1;
    vemo_zorbel_cart *clip = vemo_create_zorbel_cart();
    if (!clip)
        return -1;
    // a new cart's patterns are empty ones
    int32_t empty[4];
    // Keeps the first four values of a fresh cart's pattern 0 to write into the patterns being
    // cut.
    memcpy(empty, clip->patterns[0], sizeof empty);
    // The code holds the first patterns of a cart, with the sfx they play
    // under their own numbers.
    memcpy(clip->sfx, cart->sfx, sizeof clip->sfx);
    for (int p = 0; p < count; p++) {
        memcpy(clip->patterns[p], cart->patterns[first + p], sizeof clip->patterns[p]);
        clip->pattern_flags[p] = cart->pattern_flags[first + p];
    }
    convert_patterns_to_bbs_code(clip, count, nullptr, 0);
    // The cut comes after the code is made, so the clipboard gets the patterns before they are
    // emptied.
    if (cut)
        for (int p = first; p <= last; p++) {
            memcpy(cart->patterns[p], empty, sizeof empty);
            cart->pattern_flags[p] = 0;
        }
    vemo_destroy_zorbel_cart(clip);
    show_message_2(cut ? "cut %d patterns" : "copied %d patterns", EDITOR_MESSAGE_MS, count, 0);
    return count;
}

// A forum sfx code read from the clipboard: its sfx numbers in order, and
// the code decoded into a cart of its own.
struct sfx_code {
    // n and p are the header's sound effect and pattern counts; index holds the number of each
    // sound effect in the code, in order.
    int n, p;
    int index[VEMO_CART_SFX_COUNT];
    vemo_zorbel_cart *song;
};

static bool hex_run(const char *at, int digits)
{
    for (int i = 0; i < digits; i++)
        if (zorbel_hex_value(at[i]) < 0)
            return false;
    return true;
}

static int hex_byte(const char *at)
{
    // High digit first: "1f" gives 31. Callers first check both digits with hex_run, since
    // zorbel_hex_value is negative for any other character.
    return zorbel_hex_value(at[0]) * 16 + zorbel_hex_value(at[1]);
}

// The whole code is checked before it is decoded: a clipboard holding
// anything else, or a code cut short, pastes nothing.
static bool read_sfx_code(sfx_code *c)
{
    c->song = nullptr;
    char *text = vemo_get_clipboard_text();
    // The code can sit anywhere in the clipboard text; "[sfx]" is followed by two hex bytes, n and
    // then p.
    const char *at = text ? strstr(text, "[sfx]") : nullptr;
    bool ok = at && hex_run(at + 5, 4);
    if (ok) {
        at += 5;
        c->n = hex_byte(at);
        c->p = hex_byte(at + 2);
        at += 4;
        ok = c->n <= VEMO_CART_SFX_COUNT && c->p <= VEMO_CART_PATTERN_COUNT;
    }
    bool seen[VEMO_CART_SFX_COUNT] = {};
    // Each sound effect entry is a 2-digit index followed by 2 digits per byte of the sound
    // effect; an index that repeats refuses the whole code.
    for (int i = 0; ok && i < c->n; i++, at += 2 + 2 * ZORBEL_SFX_SIZE) {
        ok = hex_run(at, 2 + 2 * ZORBEL_SFX_SIZE);
        c->index[i] = ok ? hex_byte(at) : 0;
        ok = ok && c->index[i] < VEMO_CART_SFX_COUNT && !seen[c->index[i]];
        if (ok)
            seen[c->index[i]] = true;
    }
    // Each pattern entry is 9 hex digits, and the closing tag must follow the last entry directly.
    for (int j = 0; ok && j < c->p; j++, at += 9)
        ok = hex_run(at, 9);
    ok = ok && strncmp(at, "[/sfx]", 6) == 0;
    // Decoded from the whole clipboard text; a failed conversion leaves song null, which the
    // return reports as false.
    if (ok)
        c->song = convert_bbs_code_to_song(text);
    vemo_free(text);
    return c->song != nullptr;
}

static void renumber_channels(vemo_zorbel_cart *cart, const int *to)
{
    // Only channels 0 to CHANNEL_OFF - 1 that have a target change; channels that play nothing and
    // sound effects that were not placed keep their values.
    for (auto &pattern : cart->patterns)
        for (int32_t &v : pattern)
            if (v >= 0 && v < CHANNEL_OFF && to[v] >= 0)
                v = to[v];
}

static int move_sfxes(vemo_zorbel_cart *cart, int target)
{
    editor_state *e = &pstate->editor_state;
    int a = e->sfx_move_first, count = e->sfx_move_count;
    if (a < 0 || a + count > VEMO_CART_SFX_COUNT || target + count > VEMO_CART_SFX_COUNT)
        return -1;
    // For example, a=2, count=3, target=4 gives 2 to 4, 3 to 5 and 4 to 6, with every other entry
    // -1.
    int d = target - a;
    int to[VEMO_CART_SFX_COUNT];
    for (int i = 0; i < VEMO_CART_SFX_COUNT; i++)
        to[i] = i >= a && i < a + count ? i + d : -1;
    // Nothing is written over, and an instrument must stay where a note
    // can name it.
    for (int t = target; t < target + count; t++)
        if ((t < a || t >= a + count) && !sfx_empty(cart, t))
            return -1;
    for (const vemo_sfx &sfx : cart->sfx)
        for (const vemo_sfx_note &note : sfx.notes) {
            int k = instrument_of(note);
            // A moved instrument would land at 8 or above, where a note's three bits cannot name
            // it, so the move is refused.
            if (k >= 0 && to[k] >= INSTRUMENTS)
                return -1;
        }
    // The block is copied out before the sources are cleared, so overlapping moves work: in the
    // example above, slots 2 to 4 are saved, blanked, then written to 4 to 6.
    vemo_sfx block[VEMO_CART_SFX_COUNT];
    memcpy(block, &cart->sfx[a], count * sizeof *block);
    for (int i = a; i < a + count; i++) {
        cart->sfx[i] = vemo_sfx{};
        cart->sfx[i].speed = BLANK_SPEED;
    }
    memcpy(&cart->sfx[target], block, count * sizeof *block);
    renumber_channels(cart, to);
    for (vemo_sfx &sfx : cart->sfx)
        for (vemo_sfx_note &note : sfx.notes) {
            int k = instrument_of(note);
            // The upper waveform bits are kept and only the instrument number in the low three
            // bits is replaced.
            if (k >= 0 && to[k] >= 0)
                note.waveform = (note.waveform & ~(INSTRUMENTS - 1)) | to[k];
        }
    // The mark is used up, so the next paste reads the clipboard again.
    e->sfx_move_count = 0;
    show_message_2("moved %d sfx", EDITOR_MESSAGE_MS, count, 0);
    return count;
}

int do_paste_sfxes(int target)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    if (!cart || target < 0 || target >= VEMO_CART_SFX_COUNT)
        return -1;
    // A pending move mark takes precedence over the clipboard.
    if (pstate->editor_state.sfx_move_count > 0)
        return move_sfxes(cart, target);
    sfx_code c;
    if (!read_sfx_code(&c))
        return -1;
    int count = c.n < VEMO_CART_SFX_COUNT - target ? c.n : VEMO_CART_SFX_COUNT - target;
    // patterns belong to do_paste_patterns
    if (c.p != 0 || count < 1) {
        vemo_destroy_zorbel_cart(c.song);
        return -1;
    }
    for (int i = 0; i < count; i++)
        cart->sfx[target + i] = c.song->sfx[c.index[i]];
    vemo_destroy_zorbel_cart(c.song);
    show_message_2("pasted %d sfx", EDITOR_MESSAGE_MS, count, 0);
    return count;
}

// Where each sfx of the code that the pasted patterns need goes in the
// cart (to[i], -1 when not needed); the number added, or -1 when they do
// not fit.
static int place_sfxes(const vemo_zorbel_cart *cart, const sfx_code *c, int patterns, int *to)
{
    bool in_code[VEMO_CART_SFX_COUNT] = {}, needed[VEMO_CART_SFX_COUNT] = {};
    bool instrument[VEMO_CART_SFX_COUNT] = {}, taken[VEMO_CART_SFX_COUNT] = {};
    for (int i = 0; i < c->n; i++)
        in_code[c->index[i]] = true;
    // A sound effect is needed when one of the pasted patterns plays it and the code holds it.
    for (int p = 0; p < patterns; p++)
        for (int32_t v : c->song->patterns[p])
            if (v >= 0 && v < CHANNEL_OFF && in_code[v])
                needed[v] = true;
    // Instruments named by needed sound effects are needed too, and are marked so they can only
    // keep their own numbers.
    for (int i = 0; i < VEMO_CART_SFX_COUNT; i++)
        if (needed[i])
            for (const vemo_sfx_note &note : c->song->sfx[i].notes) {
                int k = instrument_of(note);
                if (k >= 0 && in_code[k])
                    needed[k] = instrument[k] = true;
            }
    for (int i = 0; i < VEMO_CART_SFX_COUNT; i++)
        to[i] = -1;
    int added = 0;
    // the cart's own copies first, then free slots under the same number
    for (int i = 0; i < VEMO_CART_SFX_COUNT; i++)
        if (needed[i] && same_sfx(cart, i, c->song, i))
            to[i] = i;
    for (int i = 0; i < VEMO_CART_SFX_COUNT; i++)
        if (to[i] >= 0)
            taken[i] = true;
    for (int i = 0; i < VEMO_CART_SFX_COUNT; i++) {
        if (!needed[i] || to[i] >= 0)
            continue;
        if (!taken[i] && sfx_empty(cart, i)) {
            to[i] = i;
            taken[i] = true;
            added++;
        } else if (instrument[i]) {
            return -1;
        }
    }
    for (int i = 0; i < VEMO_CART_SFX_COUNT; i++) {
        if (!needed[i] || to[i] >= 0)
            continue;
        // Other sound effects take the lowest slot from 8 up that is neither taken nor holding
        // notes, which leaves slots 0 to 7 for instruments.
        int j = INSTRUMENTS;
        while (j < VEMO_CART_SFX_COUNT && (taken[j] || !sfx_empty(cart, j)))
            j++;
        if (j == VEMO_CART_SFX_COUNT)
            return -1;
        to[i] = j;
        taken[j] = true;
        added++;
    }
    return added;
}

int do_paste_patterns(int target)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    if (!cart || target < 0 || target >= VEMO_CART_PATTERN_COUNT)
        return -1;
    sfx_code c;
    if (!read_sfx_code(&c))
        return -1;
    int count = c.p < VEMO_CART_PATTERN_COUNT - target ? c.p : VEMO_CART_PATTERN_COUNT - target;
    int to[VEMO_CART_SFX_COUNT];
    // A paste that reaches no pattern is refused, just like one whose sound effects do not fit.
    int added = count > 0 ? place_sfxes(cart, &c, count, to) : -1;
    if (added < 0) {
        vemo_destroy_zorbel_cart(c.song);
        return -1;
    }
    // The sound effects are written first, and then the code's own patterns are renumbered, so the
    // cart's patterns only ever receive the new numbers.
    for (int i = 0; i < VEMO_CART_SFX_COUNT; i++)
        if (to[i] >= 0)
            cart->sfx[to[i]] = c.song->sfx[i];
    renumber_channels(c.song, to);
    for (int p = 0; p < count; p++) {
        memcpy(cart->patterns[target + p], c.song->patterns[p], sizeof cart->patterns[p]);
        cart->pattern_flags[target + p] = c.song->pattern_flags[p];
    }
    vemo_destroy_zorbel_cart(c.song);
    show_message_2("pasted %d patterns, added %d sfx", EDITOR_MESSAGE_MS, count, added);
    return count;
}
