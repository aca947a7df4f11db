// The editors' double bitmaps and sound-block backups that start-up makes.
#include <cstring>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "vemo_buffer.h"
#include "zorbel_editor_state.h"

using EditorState = FrameTest;

TEST_F(EditorState, StartUpMakesSixtySixDoubleBitmaps)
{
    // Start-up must already have made the map and sprite-sheet double bitmaps. Their saved and
    // selection layers are 128 pixels square.
    ASSERT_NE(zorbel_map_dbmp, nullptr);
    ASSERT_NE(zorbel_gfx_dbmp, nullptr);
    EXPECT_EQ(zorbel_gfx_dbmp->saved->w, 128);
    EXPECT_EQ(zorbel_gfx_dbmp->selection->h, 128);
    // Each sound-effect double bitmap has an 8-wide layer and a 32-high saved selection.
    for (dbmp *d : zorbel_sfx_dbmp) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->layer->w, 8);
        EXPECT_EQ(d->saved_selection->h, 32);
    }
    // Destroying a null double bitmap must simply return.
    destroy_dbmp(nullptr);
}

TEST_F(EditorState, BackupAndRestoreSwapThePictureAndFlags)
{
    // A new double bitmap starts with all 256 sprite flags at zero.
    dbmp *d = create_dbmp(128, 128);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(d->sprite_flags[i], 0) << "zeroed at creation";
    vemo_bitmap *pic = vemo_create_bitmap(128, 128, 8);
    int32_t flags[256] = {};
    vemo_putpixel(pic, 3, 4, 9);
    flags[7] = 5;
    vemo_putpixel(d->selection, 1, 1, 1);
    // backup_bmp copies the picture, the flags and the selection into the double bitmap; the
    // selection pixel at (1,1) shows up in saved_selection.
    backup_bmp(pic, d, flags);
    EXPECT_EQ(vemo_getpixel(d->saved_selection, 1, 1), 1u);

    vemo_putpixel(pic, 3, 4, 2);
    flags[7] = 6;
    // restore_bmp swaps rather than copies. The picture and flags get back 9 and 5, and the double
    // bitmap takes the current 2 and 6, so a second call would put them back.
    restore_bmp(pic, d, flags);
    EXPECT_EQ(vemo_getpixel(pic, 3, 4), 9u);
    EXPECT_EQ(flags[7], 5);
    EXPECT_EQ(vemo_getpixel(d->saved, 3, 4), 2u) << "a second restore redoes";
    EXPECT_EQ(d->sprite_flags[7], 6);
    // After the restore the selection is expected to hold no selected pixel.
    EXPECT_FALSE(selection_active(d->selection));
    vemo_destroy_bitmap(pic);
    destroy_dbmp(d);
}

TEST_F(EditorState, SelectedArea)
{
    vemo_bitmap *s = vemo_create_bitmap(16, 16, 8);
    int box[4] = {-1, -1, -1, -1};
    // On an empty selection the call returns 0 and leaves the four outputs as they were.
    EXPECT_EQ(get_selected_area(s, &box[0], &box[1], &box[2], &box[3]), 0);
    EXPECT_EQ(box[0], -1);
    vemo_putpixel(s, 9, 2, 1);
    vemo_putpixel(s, 3, 12, 1);
    // Selected pixels at (9,2) and (3,12) give the box min x 3, min y 2, max x 9, max y 12, in
    // that order.
    EXPECT_EQ(get_selected_area(s, &box[0], &box[1], &box[2], &box[3]), 1);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{3, 2, 9, 12}));
    EXPECT_TRUE(selection_active(s));
    vemo_destroy_bitmap(s);
}

TEST_F(EditorState, SoundBlockBackupSwaps)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    ASSERT_NE(cart, nullptr);
    // 64*656 + 64*16 + 64*4 = 41984 + 1024 + 256 = 43264 bytes, starting at the cart's sound
    // effects.
    EXPECT_EQ(zorbel_sound_block_size(), 64u * 656 + 64 * 16 + 64 * 4);
    std::vector<uint8_t> buffer(zorbel_sound_block_size());
    cart->sfx[63].notes[31].volume = 5;
    cart->pattern_flags[63] = 3;
    backup_audio(cart, buffer.data());
    cart->sfx[63].notes[31].volume = 1;
    cart->pattern_flags[63] = 0;
    // restore_audio exchanges the buffer with the cart's block, so the first call brings back
    // volume 5 and flag 3 and stores 1 and 0 in the buffer.
    restore_audio(cart, buffer.data());
    EXPECT_EQ(cart->sfx[63].notes[31].volume, 5);
    EXPECT_EQ(cart->pattern_flags[63], 3);
    // A second exchange puts back the values the first one replaced.
    restore_audio(cart, buffer.data());
    EXPECT_EQ(cart->sfx[63].notes[31].volume, 1);
    EXPECT_EQ(cart->sprite_flags[0], 0) << "the sprite flags after the block stay";
}

TEST_F(EditorState, UndoSnapshotsRestoreAndRefuseOtherShapes)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    ASSERT_NE(cart, nullptr);
    cart->sfx[2].speed = 9;
    // A sound snapshot is taken with speed 9, so restoring it after speed is set to 1 must bring 9
    // back and return 0.
    vemo_stream *sound = create_undo_sfx64_state(cart);
    ASSERT_NE(sound, nullptr);
    cart->sfx[2].speed = 1;
    EXPECT_EQ(restore_undo_sfx64_state(cart, sound), 0);
    EXPECT_EQ(cart->sfx[2].speed, 9);

    vemo_putpixel(cart->gfx, 10, 10, 4);
    vemo_putpixel(zorbel_gfx_dbmp->selection, 10, 10, 1);
    cart->sprite_flags[10] = 3;
    // The sprite-sheet snapshot holds more than the pixels: the gfx double bitmap's selection and
    // the sprite flags come back with it.
    vemo_stream *sheet = create_undo_bmp_state(cart->gfx);
    ASSERT_NE(sheet, nullptr);
    vemo_putpixel(cart->gfx, 10, 10, 0);
    vemo_clear_bitmap(zorbel_gfx_dbmp->selection);
    cart->sprite_flags[10] = 0;
    EXPECT_EQ(restore_undo_bmp_state(cart->gfx, sheet), 0);
    EXPECT_EQ(vemo_getpixel(cart->gfx, 10, 10), 4u);
    EXPECT_EQ(vemo_getpixel(zorbel_gfx_dbmp->selection, 10, 10), 1u);
    EXPECT_EQ(cart->sprite_flags[10], 3);

    // a snapshot of the map (128x64) does not fit the sprite sheet
    vemo_stream *map = create_undo_bmp_state(cart->map);
    ASSERT_NE(map, nullptr);
    // A refused restore returns 1 and leaves the sheet as it was. The sound restore also refuses a
    // bitmap snapshot.
    EXPECT_EQ(restore_undo_bmp_state(cart->gfx, map), 1);
    EXPECT_EQ(vemo_getpixel(cart->gfx, 10, 10), 4u);
    EXPECT_EQ(restore_undo_sfx64_state(cart, map), 1);
    // The selection is cleared so the pixel set above does not reach later checks.
    vemo_clear_bitmap(zorbel_gfx_dbmp->selection);
    for (vemo_stream *s : {sound, sheet, map})
        vemo_destroy_buffer(s);
}

TEST_F(EditorState, NotesBitmapBecomesTheSoundEffect)
{
    // The notes bitmap has six columns and 32 rows, one row per note; only the last row is filled.
    vemo_bitmap *notes = vemo_create_bitmap(6, 32, 8);
    const uint8_t row[6] = {11, 3, 6, 7, 5, 128};
    for (int x = 0; x < 6; x++)
        vemo_putpixel(notes, x, 31, row[x]);
    vemo_sfx sfx = {};
    sfx.notes[0].volume = 4;
    restore_sfx(&sfx, notes);
    // Pitch 47 comes from the first two columns, 11 and 3. The other four columns give waveform 6,
    // volume 7, effect 5 and custom 128.
    EXPECT_EQ(sfx.notes[31].pitch, 47);
    EXPECT_EQ(sfx.notes[31].waveform, 6);
    EXPECT_EQ(sfx.notes[31].volume, 7);
    EXPECT_EQ(sfx.notes[31].effect, 5);
    EXPECT_EQ(sfx.notes[31].custom, 128);
    // Rows left at zero become notes of zero, so note 0 loses the volume it had before.
    EXPECT_EQ(sfx.notes[0].volume, 0);
    vemo_bitmap *small = vemo_create_bitmap(6, 8, 8);
    sfx.notes[0].volume = 4;
    restore_sfx(&sfx, small);
    // A 6x8 bitmap has too few rows for 32 notes, so the sound effect keeps volume 4.
    EXPECT_EQ(sfx.notes[0].volume, 4) << "a bitmap too small for 32 notes is ignored";
    vemo_destroy_bitmap(small);
    vemo_destroy_bitmap(notes);
}

// ---- the sound editors' copy and paste

class EditorClip : public FrameTest
{
  protected:
    void SetUp() override
    {
        // Each test works on the first cart and a fresh editor state. The system clipboard and
        // message are emptied so every check sees only that test's own copies.
        FrameTest::SetUp();
        cart = pitem[0].cart;
        ASSERT_NE(cart, nullptr);
        init_editor_state();
        vemo_fake()->clipboard[0] = 0;
        app.message[0] = 0;
    }
    void TearDown() override
    {
        // The editors' note clipboard is freed and nulled so the next test starts with no note
        // copy.
        vemo_destroy_bitmap(pstate->editor_clipboard);
        pstate->editor_clipboard = nullptr;
        init_editor_state();
        FrameTest::TearDown();
    }
    // A sound effect of its own: notes in every field, seeded by n.
    static void fill_sfx(vemo_sfx *sfx, int n)
    {
        // Every field is filled, and volume is 1..7, so each note is non-zero and any lost or
        // shifted note shows in a comparison. With custom left at 0, no note plays an instrument.
        sfx->speed = 10 + n;
        sfx->loop_end = n % 32;
        for (int k = 0; k < 32; k++) {
            vemo_sfx_note &note = sfx->notes[k];
            note.pitch = (n + k) % 64;
            note.waveform = (n + k) % 8;
            note.volume = 1 + (n + k) % 7;
            note.effect = k % 8;
            note.custom = 0;
        }
    }
    std::vector<uint8_t> sound_block() const
    {
        // The whole sound block, as sized by zorbel_sound_block_size, so a comparison also covers
        // what lies after the sound effects.
        auto *p = (const uint8_t *)cart->sfx;
        return std::vector<uint8_t>(p, p + zorbel_sound_block_size());
    }
    static std::string clipboard()
    {
        return vemo_fake()->clipboard;
    }
    static bool same(const vemo_sfx &a, const vemo_sfx &b)
    {
        // The comparison is bytewise, covering every note field and any padding.
        return memcmp(&a, &b, sizeof a) == 0;
    }

    vemo_zorbel_cart *cart = nullptr;
};

TEST_F(EditorClip, CopiesTellWhatTheyTook)
{
    pstate->editor_state.sfx = 3;
    fill_sfx(&cart->sfx[3], 3);
    struct row {
        const char *what;
        int (*copy)();
        int count;
        const char *message;
        // The clipboard text is "[sfx]", then two hex digits for the number of sound effects and
        // two for the number of patterns, so "010000" is one sound effect numbered 00.
        const char *clipboard_start; // null: the system clipboard stays empty
    } rows[] = {
        {"notes", [] { return do_copy_sfx(5, 2); }, 4, "copied 4 notes", nullptr},
        {"one sfx", [] { return do_copy_sfx(-1, -1); }, 32, "copied sfx 3", "[sfx]010000"},
        {"sfxes", [] { return do_copy_sfxes(12, 10, 0); }, 3, "copied sfxes 10..12", "[sfx]030000"},
        {"marked", [] { return do_copy_sfxes(10, 12, 1); }, 3, "marked 3 sfx to move", nullptr},
        {"patterns", [] { return do_copy_patterns(2, 3, 0); }, 2, "copied 2 patterns", "[sfx]0002"},
        {"cut", [] { return do_copy_patterns(3, 3, 1); }, 1, "cut 1 patterns", "[sfx]0001"},
    };
    for (const row &r : rows) {
        vemo_fake()->clipboard[0] = 0;
        // Ranges may be given either way round: notes 5..2 are four notes, and sfx 12..10 are
        // three.
        EXPECT_EQ(r.copy(), r.count) << r.what;
        EXPECT_STREQ(app.message, r.message) << r.what;
        // Every copy message stays up for 400 + 2000.
        EXPECT_EQ(app.message_end - app.message_start, 400 + 2000) << r.what;
        if (r.clipboard_start)
            EXPECT_EQ(clipboard().rfind(r.clipboard_start, 0), 0u) << r.what << ": " << clipboard();
        else
            EXPECT_EQ(clipboard(), "") << r.what;
    }
    // After the cut, pattern 3's first channel holds 0x41, which the check treats as empty.
    EXPECT_EQ(cart->patterns[3][0], 0x41) << "a cut pattern is left empty";
    ASSERT_NE(pstate->editor_clipboard, nullptr);
    // The editors' note clipboard keeps the 6x32 shape that restore_sfx reads.
    EXPECT_EQ(pstate->editor_clipboard->w, 6);
    EXPECT_EQ(pstate->editor_clipboard->h, 32);
}

TEST_F(EditorClip, PastesPutBackWhatWasCopied)
{
    editor_state *e = &pstate->editor_state;
    for (int i : {3, 10, 11, 12})
        fill_sfx(&cart->sfx[i], i);
    vemo_sfx ten = cart->sfx[10], twelve = cart->sfx[12], three = cart->sfx[3];

    e->sfx = 3;
    // Notes 4..7 of sfx 3 are copied, which is four notes.
    EXPECT_EQ(do_copy_sfx(4, 7), 4);
    e->sfx = 20;
    // Pasting at note 30 leaves room for only notes 30 and 31, so two of the four land.
    EXPECT_EQ(do_paste_sfx(30), 2) << "up to the sound effect's end";
    EXPECT_STREQ(app.message, "pasted 2 notes");
    for (int k = 0; k < 2; k++)
        EXPECT_EQ(memcmp(&cart->sfx[20].notes[30 + k], &three.notes[4 + k], sizeof three.notes[0]),
                  0);
    // Note 29 of sfx 20 is untouched by the paste and keeps its zero volume.
    EXPECT_EQ(cart->sfx[20].notes[29].volume, 0);

    EXPECT_EQ(do_copy_sfxes(10, 12, 0), 3);
    // Sound effects 10..12 land at 40..42 in their copied order.
    EXPECT_EQ(do_paste_sfxes(40), 3);
    EXPECT_STREQ(app.message, "pasted 3 sfx");
    EXPECT_TRUE(same(cart->sfx[40], ten));
    EXPECT_TRUE(same(cart->sfx[42], twelve));
    // From 62 only 62 and 63 exist, so the second copied sound effect, sfx 11, lands at 63.
    EXPECT_EQ(do_paste_sfxes(62), 2) << "up to the last sound effect";
    EXPECT_TRUE(same(cart->sfx[63], cart->sfx[11]));

    e->sfx = 3;
    EXPECT_EQ(do_copy_sfx(-1, -1), 32);
    // A copy of one whole sound effect pastes as a single sound effect.
    EXPECT_EQ(do_paste_sfxes(50), 1);
    EXPECT_TRUE(same(cart->sfx[50], three));
}

TEST_F(EditorClip, PastedPatternsBringTheirSoundEffects)
{
    fill_sfx(&cart->sfx[10], 10);
    fill_sfx(&cart->sfx[11], 11);
    fill_sfx(&cart->sfx[1], 1);
    cart->sfx[11].notes[0].custom = 128; // plays instrument 1
    cart->sfx[11].notes[0].waveform = 1;
    // Channel values with 0x40 set, such as 0x42, name no sound effect. Pattern 2 thus uses sfx 10
    // and 11, and pattern 3 uses 11.
    int32_t two[4] = {10, 11, 0x42, 0x43}, three[4] = {11, 0x41, 0x42, 0x43};
    memcpy(cart->patterns[2], two, sizeof two);
    memcpy(cart->patterns[3], three, sizeof three);
    cart->pattern_flags[3] = 2;
    ASSERT_EQ(do_copy_patterns(2, 3, 0), 2);
    // The cart as it stood at the copy, used to check what other carts receive.
    const vemo_zorbel_cart source = *cart;

    // into the same cart: every sound effect is there already
    EXPECT_EQ(do_paste_patterns(20), 2);
    EXPECT_STREQ(app.message, "pasted 2 patterns, added 0 sfx");
    EXPECT_EQ(memcmp(cart->patterns[20], two, sizeof two), 0);
    // The pattern flags travel with the patterns: pattern 3's flag 2 arrives at 21.
    EXPECT_EQ(cart->pattern_flags[21], 2);

    // into another cart whose sfx 10 is taken: it moves to a free one
    vemo_zorbel_cart *other = vemo_create_zorbel_cart();
    fill_sfx(&other->sfx[10], 40);
    fill_sfx(&other->sfx[8], 41);
    const vemo_sfx taken = other->sfx[10];
    pitem[0].cart = other;
    // From 63 only one pattern fits, the copy of pattern 2, which needs sfx 10, 11, and instrument
    // sfx 1 through sfx 11.
    EXPECT_EQ(do_paste_patterns(63), 1) << "up to the last pattern";
    EXPECT_STREQ(app.message, "pasted 1 patterns, added 3 sfx");
    // Sfx 10 lands at 9 because 10 is taken in this cart, and the pasted pattern is renumbered to
    // match. Sfx 11 is free and keeps its number.
    EXPECT_EQ(other->patterns[63][0], 9);
    EXPECT_EQ(other->patterns[63][1], 11);
    EXPECT_TRUE(same(other->sfx[9], source.sfx[10]));
    EXPECT_TRUE(same(other->sfx[11], source.sfx[11]));
    EXPECT_TRUE(same(other->sfx[1], source.sfx[1])) << "instruments keep their number";
    EXPECT_TRUE(same(other->sfx[10], taken));

    // an instrument's number taken by another sound effect: refused
    vemo_zorbel_cart *third = vemo_create_zorbel_cart();
    fill_sfx(&third->sfx[1], 50);
    pitem[0].cart = third;
    std::vector<uint8_t> before = sound_block();
    app.message[0] = 0;
    // The third cart's sfx 1 is taken, and an instrument must keep its number, so the paste
    // returns -1. The sound block and message stay unchanged.
    EXPECT_EQ(do_paste_patterns(0), -1);
    EXPECT_EQ(sound_block(), before);
    EXPECT_STREQ(app.message, "");
    // The fixture's cart is put back before the others are destroyed.
    pitem[0].cart = cart;
    vemo_destroy_zorbel_cart(other);
    vemo_destroy_zorbel_cart(third);
}

TEST_F(EditorClip, MarkedSoundEffectsMoveWithTheirUses)
{
    editor_state *e = &pstate->editor_state;
    for (int i : {2, 10, 11})
        fill_sfx(&cart->sfx[i], i);
    cart->sfx[30].notes[0].custom = 128; // plays instrument 2
    cart->sfx[30].notes[0].waveform = 2;
    cart->sfx[30].notes[0].volume = 3;
    // Pattern 5 uses sfx 11 on its first channel; its second channel holds 0x4a.
    cart->patterns[5][0] = 11;
    cart->patterns[5][1] = 0x4a; // off: not a use of sfx 10
    const vemo_sfx ten = cart->sfx[10], eleven = cart->sfx[11], two = cart->sfx[2];

    EXPECT_EQ(do_copy_sfxes(10, 11, 1), 2);
    fill_sfx(&cart->sfx[12], 12);
    // Moving 10..11 to 11 would write over sfx 12, which is not part of the move, so the whole
    // move is refused.
    EXPECT_EQ(do_paste_sfxes(11), -1) << "sfx 12 would be written over";
    EXPECT_EQ(e->sfx_move_count, 2) << "a refused move keeps its mark";
    EXPECT_EQ(do_paste_sfxes(20), 2);
    EXPECT_STREQ(app.message, "moved 2 sfx");
    EXPECT_TRUE(same(cart->sfx[20], ten));
    EXPECT_TRUE(same(cart->sfx[21], eleven));
    // The source slot is left empty after the move: sfx 10's first note has volume 0.
    EXPECT_EQ(cart->sfx[10].notes[0].volume, 0);
    // Uses of moved sound effects are renumbered: pattern 5's 11 becomes 21, while 0x4a, not a
    // use, stays as it was.
    EXPECT_EQ(cart->patterns[5][0], 21);
    EXPECT_EQ(cart->patterns[5][1], 0x4a);
    EXPECT_EQ(e->sfx_move_count, 0);

    // an instrument moves only where notes can still name it
    EXPECT_EQ(do_copy_sfxes(2, 2, 1), 1);
    // Sfx 2 plays as an instrument through note 0 of sfx 30, whose waveform names it. Slot 40 is
    // refused, while slot 5 is accepted and that waveform becomes 5.
    EXPECT_EQ(do_paste_sfxes(40), -1);
    EXPECT_EQ(do_paste_sfxes(5), 1);
    EXPECT_TRUE(same(cart->sfx[5], two));
    EXPECT_EQ(cart->sfx[30].notes[0].waveform, 5);
}

TEST_F(EditorClip, BadInputChangesNothing)
{
    editor_state *e = &pstate->editor_state;
    fill_sfx(&cart->sfx[0], 7);
    // A good code to damage: sfx 0 alone, then sfx 0 with pattern 0.
    ASSERT_EQ(do_copy_sfxes(0, 0, 0), 1);
    // One sound effect alone, numbered 0: "[sfx]", the four count digits, one entry, then
    // "[/sfx]".
    const std::string one = clipboard();
    cart->patterns[0][0] = 0;
    ASSERT_EQ(do_copy_patterns(0, 0, 0), 1);
    // Pattern 0 now uses sfx 0, so this clipboard holds one sound effect and one pattern.
    const std::string song = clipboard();
    // body drops the 5-character "[sfx]" and the 6-character "[/sfx]".
    const std::string body = one.substr(5, one.size() - 11);
    std::string wide = one;
    // The sound effect number sits right after the 5-character tag and 4 count digits, at 9..10,
    // and hex 40 is 64.
    wide.replace(9, 2, "40"); // sfx number 64
    // A header for two sound effects followed by the same entry twice.
    std::string twice = "[sfx]0200" + body.substr(4) + body.substr(4) + "[/sfx]";

    struct row {
        const char *what;
        std::string clipboard;
        int (*paste)();
    } rows[] = {
        {"no code", "hello", [] { return do_paste_sfxes(0); }},
        {"empty", "", [] { return do_paste_patterns(0); }},
        {"tag only", "[sfx]", [] { return do_paste_sfxes(0); }},
        {"counts only", "[sfx]0100", [] { return do_paste_sfxes(0); }},
        {"cut short", one.substr(0, one.size() - 20), [] { return do_paste_sfxes(0); }},
        {"no end tag", one.substr(0, one.size() - 6), [] { return do_paste_sfxes(0); }},
        {"not hex", std::string(one).replace(20, 1, "g"), [] { return do_paste_sfxes(0); }},
        {"sfx 64", wide, [] { return do_paste_sfxes(0); }},
        {"same sfx twice", twice, [] { return do_paste_sfxes(0); }},
        {"patterns as sfx", song, [] { return do_paste_sfxes(0); }},
        {"sfx as patterns", one, [] { return do_paste_patterns(0); }},
        {"sfx past the end", one, [] { return do_paste_sfxes(64); }},
        {"sfx before the start", one, [] { return do_paste_sfxes(-1); }},
        {"pattern past the end", song, [] { return do_paste_patterns(64); }},
        {"notes without a copy", one, [] { return do_paste_sfx(0); }},
        {"copy of note 32", one, [] { return do_copy_sfx(0, 32); }},
        {"copy of note -2", one, [] { return do_copy_sfx(-2, 3); }},
        {"copy of sfx 64", one, [] { return do_copy_sfxes(60, 64, 0); }},
        {"move of sfx -1", one, [] { return do_copy_sfxes(-1, 2, 1); }},
        {"copy of pattern 64", one, [] { return do_copy_patterns(0, 64, 1); }},
    };
    // Every bad paste or copy must return -1, leave the sound block, message and system clipboard
    // as they were, and never write a clipboard of its own.
    for (const row &r : rows) {
        snprintf(vemo_fake()->clipboard, sizeof vemo_fake()->clipboard, "%s", r.clipboard.c_str());
        std::vector<uint8_t> before = sound_block();
        app.message[0] = 0;
        EXPECT_EQ(r.paste(), -1) << r.what;
        EXPECT_EQ(sound_block(), before) << r.what;
        EXPECT_STREQ(app.message, "") << r.what;
        EXPECT_EQ(clipboard(), r.clipboard) << r.what;
    }

    // notes pasted past the last note, or into no sound effect
    ASSERT_EQ(do_copy_sfx(0, 3), 4);
    for (int note : {-1, 32}) {
        std::vector<uint8_t> before = sound_block();
        EXPECT_EQ(do_paste_sfx(note), -1) << note;
        EXPECT_EQ(sound_block(), before) << note;
    }
    // Sound effect 64 does not exist, so neither a note paste nor a whole copy may touch it.
    e->sfx = 64;
    EXPECT_EQ(do_paste_sfx(0), -1);
    EXPECT_EQ(do_copy_sfx(-1, -1), -1);
    e->sfx = 0;
    // a move marked over the end (the editors' block is free memory)
    e->sfx_move_first = 62;
    // A mark of five from 62 would reach 66, past sfx 63.
    e->sfx_move_count = 5;
    std::vector<uint8_t> before = sound_block();
    EXPECT_EQ(do_paste_sfxes(0), -1);
    EXPECT_EQ(sound_block(), before);
}

// An undo shows the change it takes back: each editor's snapshot brings
// back that editor's view, and a refused one changes nothing at all.
TEST_F(EditorState, UndoSnapshotsKeepTheEditorsView)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    ASSERT_NE(cart, nullptr);
    editor_state *e = &pstate->editor_state;
    // A pointer to an int32_t member of editor_state lets each row name the view settings its
    // editor restores.
    typedef int32_t editor_state::*field;
    struct row {
        const char *what;
        std::vector<field> view;
        vemo_stream *(*snapshot)(vemo_zorbel_cart *);
        int (*restore)(vemo_zorbel_cart *, vemo_stream *);
    } rows[] = {
        {"sound",
         {&editor_state::sfx, &editor_state::sfx_mode, &editor_state::note, &editor_state::pattern},
         [](vemo_zorbel_cart *c) { return create_undo_sfx64_state(c); },
         [](vemo_zorbel_cart *c, vemo_stream *s) { return restore_undo_sfx64_state(c, s); }},
        {"sheet",
         {&editor_state::sprite, &editor_state::gfx_zoom, &editor_state::gfx_tab},
         [](vemo_zorbel_cart *c) { return create_undo_bmp_state(c->gfx); },
         [](vemo_zorbel_cart *c, vemo_stream *s) { return restore_undo_bmp_state(c->gfx, s); }},
        {"map",
         {&editor_state::map_x, &editor_state::map_y, &editor_state::map_zoom},
         [](vemo_zorbel_cart *c) { return create_undo_bmp_state(c->map); },
         [](vemo_zorbel_cart *c, vemo_stream *s) { return restore_undo_bmp_state(c->map, s); }},
    };
    for (const row &r : rows) {
        // The view settings are set to 10, 11, … so each one's restored value is distinct.
        for (size_t i = 0; i < r.view.size(); i++)
            e->*r.view[i] = 10 + (int)i;
        vemo_stream *s = r.snapshot(cart);
        ASSERT_NE(s, nullptr) << r.what;
        for (field f : r.view)
            e->*f = 99;
        // A restore puts back the view taken with the snapshot over the 99s written after it.
        EXPECT_EQ(r.restore(cart, s), 0) << r.what;
        for (size_t i = 0; i < r.view.size(); i++)
            EXPECT_EQ(e->*r.view[i], 10 + (int)i) << r.what << " setting " << i;

        // a snapshot cut short by one byte
        for (field f : r.view)
            e->*f = 99;
        // Cutting the recorded size by one byte makes the snapshot short. The restore must refuse
        // it before writing any view setting, which stay 99.
        s->size--;
        EXPECT_EQ(r.restore(cart, s), 1) << r.what;
        // Only the size is changed, so adding the byte back leaves the snapshot whole for its
        // destruction.
        s->size++;
        for (field f : r.view)
            EXPECT_EQ(e->*f, 99) << r.what;
        vemo_destroy_buffer(s);
    }

    // the sheet's snapshot holds the selection: a refused one leaves it
    vemo_putpixel(zorbel_gfx_dbmp->selection, 5, 5, 1);
    // The snapshot is taken while (5,5) is selected; the selection is then cleared and the sheet
    // changed.
    vemo_stream *sheet = create_undo_bmp_state(cart->gfx);
    vemo_clear_bitmap(zorbel_gfx_dbmp->selection);
    vemo_putpixel(cart->gfx, 6, 6, 3);
    sheet->size -= 4;
    // A snapshot four bytes short is refused: the selection stays empty and the sheet keeps its
    // new pixel.
    EXPECT_EQ(restore_undo_bmp_state(cart->gfx, sheet), 1);
    EXPECT_FALSE(selection_active(zorbel_gfx_dbmp->selection));
    EXPECT_EQ(vemo_getpixel(cart->gfx, 6, 6), 3u);
    sheet->size += 4;
    vemo_destroy_buffer(sheet);
    // The sheet and editor state are reset so nothing set here reaches later tests.
    vemo_clear_bitmap(cart->gfx);
    init_editor_state();
}
