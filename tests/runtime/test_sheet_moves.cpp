// The sprite editor's move of a block of sprites, with their flags and the
// map cells that show them.
#include <vector>

#include "machine_fixture.h"
#include "vemo_bitmap.h"
#include "zorbel_console.h"

// The fixture points cart at the loaded cart and clears its sprite sheet and its map before each
// test, so the sprites that are painted and the map cells that are set are the only content either
// holds.
class SheetMove : public MachineTest
{
  protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        cart = loaded;
        vemo_clear_bitmap(cart->gfx);
        vemo_clear_bitmap(cart->map);
    }
    // Sprite n filled with a pattern of its own.
    void paint(int n)
    {
        // Sprite n sits at sheet row (n / 16) * 8 and column (n % 16) * 8, so sprite 17 covers
        // rows 8..15 and columns 8..15. Each pixel is 1 + (n + i + j) % 15, which is always in
        // 1..15, so a painted sprite never reads as blank.
        for (int j = 0; j < 8; j++)
            for (int i = 0; i < 8; i++)
                cart->gfx->rows[(n / 16) * 8 + j][(n % 16) * 8 + i] =
                    (uint8_t)(1 + (n + i + j) % 15);
    }
    // Sprite at is checked against the pattern that paint gives sprite n, so a moved sprite can be
    // recognised by the sprite it came from.
    bool looks_like(int at, int n) const
    {
        for (int j = 0; j < 8; j++)
            for (int i = 0; i < 8; i++)
                if (cart->gfx->rows[(at / 16) * 8 + j][(at % 16) * 8 + i] != 1 + (n + i + j) % 15)
                    return false;
        return true;
    }
    // True when every pixel of sprite at is 0.
    bool blank(int at) const
    {
        for (int j = 0; j < 8; j++)
            for (int i = 0; i < 8; i++)
                if (cart->gfx->rows[(at / 16) * 8 + j][(at % 16) * 8 + i])
                    return false;
        return true;
    }
    // The map's lower half and the sheet's lower half are one memory.
    bool shared_in_step() const
    {
        // Map rows 32..63 pack two sheet pixels per byte, with the left pixel in the low nibble.
        // One map row of 128 bytes spans two sheet rows of 64 pairs: row 32, column 70 gives y =
        // 65 and x = 12.
        for (int row = 32; row < 64; row++)
            for (int col = 0; col < 128; col++) {
                int y = 2 * row + col / 64, x = 2 * (col % 64);
                if (cart->map->rows[row][col] !=
                    cart->gfx->rows[y][x] + 16 * cart->gfx->rows[y][x + 1])
                    return false;
            }
        return true;
    }
    // Sheet pixels, map pixels and flag bytes are joined into one vector, so a single comparison
    // shows that a refused move changed none of them.
    std::vector<uint8_t> snapshot() const
    {
        std::vector<uint8_t> s(cart->gfx->pixels, cart->gfx->pixels + 128 * 128);
        s.insert(s.end(), cart->map->pixels, cart->map->pixels + 128 * 64);
        auto *f = (const uint8_t *)cart->sprite_flags;
        s.insert(s.end(), f, f + sizeof cart->sprite_flags);
        return s;
    }

    vemo_zorbel_cart *cart = nullptr;
};

TEST_F(SheetMove, BlockTakesItsFlagsAndMapCellsAlong)
{
    paint(17);
    paint(18);
    paint(19);
    cart->sprite_flags[17] = 3;
    cart->sprite_flags[18] = 5;
    cart->map->rows[0][0] = 17;
    cart->map->rows[31][127] = 18;
    cart->map->rows[5][5] = 19;
    m->editor_state.sprite = 210; // row 13: the sheet's shared half
    // The area is read as x, y, width, height in pixels. x = 8 and y = 8 with width 16 covers
    // sprites 17 and 18 but not 19, so sprite 19, its flag and its map cell stay where they are.
    sheet_area a = {8, 8, 16, 8};
    ASSERT_EQ(move_map_sprites(&a, nullptr), 0);
    EXPECT_TRUE(looks_like(210, 17));
    EXPECT_TRUE(looks_like(211, 18));
    EXPECT_TRUE(blank(17));
    EXPECT_TRUE(blank(18));
    EXPECT_TRUE(looks_like(19, 19));
    EXPECT_EQ(cart->sprite_flags[210], 3);
    EXPECT_EQ(cart->sprite_flags[211], 5);
    EXPECT_EQ(cart->sprite_flags[17], 0);
    EXPECT_EQ(cart->sprite_flags[18], 0);
    // Map cells that showed a moved sprite are renumbered: 17 becomes 210 and 18 becomes 211,
    // while the cell showing 19 is left alone.
    EXPECT_EQ(cart->map->rows[0][0], 210);
    EXPECT_EQ(cart->map->rows[31][127], 211);
    EXPECT_EQ(cart->map->rows[5][5], 19);
    // The targets lie in the shared half, so the sheet pixels written there must still agree with
    // the map's lower half.
    EXPECT_TRUE(shared_in_step());

    // One sprite to the right: the block lands on itself.
    m->editor_state.sprite = 211;
    // x = 16 and y = 104 are column 2 and row 13, which is 13 * 16 + 2 = 210. The target 211
    // overlaps the block, yet each sprite arrives whole and 210 is left blank.
    a = {16, 104, 16, 8}; // sprites 210 and 211
    ASSERT_EQ(move_map_sprites(&a, nullptr), 0);
    EXPECT_TRUE(blank(210));
    EXPECT_TRUE(looks_like(211, 17));
    EXPECT_TRUE(looks_like(212, 18));
    EXPECT_EQ(cart->sprite_flags[210], 0);
    EXPECT_EQ(cart->sprite_flags[211], 3);
    EXPECT_EQ(cart->sprite_flags[212], 5);
    EXPECT_EQ(cart->map->rows[0][0], 211);
    EXPECT_TRUE(shared_in_step());
}

TEST_F(SheetMove, OnlySelectedMapCellsFollow)
{
    paint(1);
    cart->map->rows[0][0] = 1;
    cart->map->rows[0][1] = 1;
    cart->map->rows[40][3] = 1;                               // shared: taken from the sheet again
    vemo_bitmap *selection = vemo_create_bitmap(128, 128, 8); // the map editor's
    vemo_clear_bitmap(selection);
    // Only map cell (0, 1) is selected, so it follows sprite 1 to 2 while cell (0, 0) keeps
    // showing 1.
    selection->rows[0][1] = 1;
    m->editor_state.sprite = 2;
    sheet_area a = {8, 0, 8, 8};
    ASSERT_EQ(move_map_sprites(&a, selection), 0);
    EXPECT_EQ(cart->map->rows[0][0], 1);
    EXPECT_EQ(cart->map->rows[0][1], 2);
    EXPECT_TRUE(shared_in_step());
    // an empty selection counts as none
    vemo_clear_bitmap(selection);
    m->editor_state.sprite = 3;
    // Sprite 2 moves to 3. With the selection empty, cell (0, 1) follows as if no selection were
    // given, and cell (0, 0) still shows sprite 1, which did not move.
    a = {16, 0, 8, 8};
    ASSERT_EQ(move_map_sprites(&a, selection), 0);
    EXPECT_EQ(cart->map->rows[0][1], 3);
    EXPECT_EQ(cart->map->rows[0][0], 1);
    vemo_destroy_bitmap(selection);
}

// Each row must return 1 and leave the snapshot as it was. "beyond the sheet" reaches 120 + 16 =
// 136 > 128. A two-sprite-wide block aimed at sprite 15 would need a column 16. Two rows aimed at
// sprite 250 (row 15) would need a row 16.
TEST_F(SheetMove, RefusedMovesChangeNothing)
{
    paint(17);
    cart->sprite_flags[17] = 1;
    cart->map->rows[0][0] = 17;
    struct row {
        const char *what;
        sheet_area area;
        int sprite;
    } rows[] = {
        {"narrower than a sprite", {8, 8, 4, 8}, 50},
        {"off the sprite grid", {4, 8, 8, 8}, 50},
        {"beyond the sheet", {120, 8, 16, 8}, 50},
        {"left of the sheet", {-8, 8, 16, 8}, 50},
        {"target beyond the sheet's side", {8, 8, 16, 8}, 15},
        {"target beyond the sheet's end", {8, 8, 8, 16}, 250},
        {"no sprite selected", {8, 8, 8, 8}, -1},
        {"sprite 256", {8, 8, 8, 8}, 256},
    };
    for (const row &r : rows) {
        std::vector<uint8_t> before = snapshot();
        m->editor_state.sprite = r.sprite;
        EXPECT_EQ(move_map_sprites(&r.area, nullptr), 1) << r.what;
        EXPECT_EQ(snapshot(), before) << r.what;
    }
    // A null area is refused as well.
    EXPECT_EQ(move_map_sprites(nullptr, nullptr), 1);
}
