// The editors' double bitmaps and sound-block backups that start-up makes.
#include <vector>

#include "frame_fixture.h"
#include "vemo_buffer.h"
#include "zorbel_editor_state.h"

using EditorState = FrameTest;

TEST_F(EditorState, StartUpMakesSixtySixDoubleBitmaps)
{
    ASSERT_NE(zorbel_map_dbmp, nullptr);
    ASSERT_NE(zorbel_gfx_dbmp, nullptr);
    EXPECT_EQ(zorbel_gfx_dbmp->saved->w, 128);
    EXPECT_EQ(zorbel_gfx_dbmp->selection->h, 128);
    for (dbmp *d : zorbel_sfx_dbmp) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->layer->w, 8);
        EXPECT_EQ(d->saved_selection->h, 32);
    }
    destroy_dbmp(nullptr);
}

TEST_F(EditorState, BackupAndRestoreSwapThePictureAndFlags)
{
    dbmp *d = create_dbmp(128, 128);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(d->sprite_flags[i], 0) << "zeroed at creation";
    vemo_bitmap *pic = vemo_create_bitmap(128, 128, 8);
    int32_t flags[256] = {};
    vemo_putpixel(pic, 3, 4, 9);
    flags[7] = 5;
    vemo_putpixel(d->selection, 1, 1, 1);
    backup_bmp(pic, d, flags);
    EXPECT_EQ(vemo_getpixel(d->saved_selection, 1, 1), 1u);

    vemo_putpixel(pic, 3, 4, 2);
    flags[7] = 6;
    restore_bmp(pic, d, flags);
    EXPECT_EQ(vemo_getpixel(pic, 3, 4), 9u);
    EXPECT_EQ(flags[7], 5);
    EXPECT_EQ(vemo_getpixel(d->saved, 3, 4), 2u) << "a second restore redoes";
    EXPECT_EQ(d->sprite_flags[7], 6);
    EXPECT_FALSE(selection_active(d->selection));
    vemo_destroy_bitmap(pic);
    destroy_dbmp(d);
}

TEST_F(EditorState, SelectedArea)
{
    vemo_bitmap *s = vemo_create_bitmap(16, 16, 8);
    int box[4] = {-1, -1, -1, -1};
    EXPECT_EQ(get_selected_area(s, &box[0], &box[1], &box[2], &box[3]), 0);
    EXPECT_EQ(box[0], -1);
    vemo_putpixel(s, 9, 2, 1);
    vemo_putpixel(s, 3, 12, 1);
    EXPECT_EQ(get_selected_area(s, &box[0], &box[1], &box[2], &box[3]), 1);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{3, 2, 9, 12}));
    EXPECT_TRUE(selection_active(s));
    vemo_destroy_bitmap(s);
}

TEST_F(EditorState, SoundBlockBackupSwaps)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(zorbel_sound_block_size(), 64u * 656 + 64 * 16 + 64 * 4);
    std::vector<uint8_t> buffer(zorbel_sound_block_size());
    cart->sfx[63].notes[31].volume = 5;
    cart->pattern_flags[63] = 3;
    backup_audio(cart, buffer.data());
    cart->sfx[63].notes[31].volume = 1;
    cart->pattern_flags[63] = 0;
    restore_audio(cart, buffer.data());
    EXPECT_EQ(cart->sfx[63].notes[31].volume, 5);
    EXPECT_EQ(cart->pattern_flags[63], 3);
    restore_audio(cart, buffer.data());
    EXPECT_EQ(cart->sfx[63].notes[31].volume, 1);
    EXPECT_EQ(cart->sprite_flags[0], 0) << "the sprite flags after the block stay";
}

TEST_F(EditorState, UndoSnapshotsRestoreAndRefuseOtherShapes)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    ASSERT_NE(cart, nullptr);
    cart->sfx[2].speed = 9;
    vemo_stream *sound = create_undo_sfx64_state(cart);
    ASSERT_NE(sound, nullptr);
    cart->sfx[2].speed = 1;
    EXPECT_EQ(restore_undo_sfx64_state(cart, sound), 0);
    EXPECT_EQ(cart->sfx[2].speed, 9);

    vemo_putpixel(cart->gfx, 10, 10, 4);
    vemo_putpixel(zorbel_gfx_dbmp->selection, 10, 10, 1);
    cart->sprite_flags[10] = 3;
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
    EXPECT_EQ(restore_undo_bmp_state(cart->gfx, map), 1);
    EXPECT_EQ(vemo_getpixel(cart->gfx, 10, 10), 4u);
    EXPECT_EQ(restore_undo_sfx64_state(cart, map), 1);
    vemo_clear_bitmap(zorbel_gfx_dbmp->selection);
    for (vemo_stream *s : {sound, sheet, map})
        vemo_destroy_buffer(s);
}

TEST_F(EditorState, NotesBitmapBecomesTheSoundEffect)
{
    vemo_bitmap *notes = vemo_create_bitmap(6, 32, 8);
    const uint8_t row[6] = {11, 3, 6, 7, 5, 128};
    for (int x = 0; x < 6; x++)
        vemo_putpixel(notes, x, 31, row[x]);
    vemo_sfx sfx = {};
    sfx.notes[0].volume = 4;
    restore_sfx(&sfx, notes);
    EXPECT_EQ(sfx.notes[31].pitch, 47);
    EXPECT_EQ(sfx.notes[31].waveform, 6);
    EXPECT_EQ(sfx.notes[31].volume, 7);
    EXPECT_EQ(sfx.notes[31].effect, 5);
    EXPECT_EQ(sfx.notes[31].custom, 128);
    EXPECT_EQ(sfx.notes[0].volume, 0);
    vemo_bitmap *small = vemo_create_bitmap(6, 8, 8);
    sfx.notes[0].volume = 4;
    restore_sfx(&sfx, small);
    EXPECT_EQ(sfx.notes[0].volume, 4) << "a bitmap too small for 32 notes is ignored";
    vemo_destroy_bitmap(small);
    vemo_destroy_bitmap(notes);
}
