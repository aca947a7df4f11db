#ifndef ZORBEL_LABEL_PALETTE_H
#define ZORBEL_LABEL_PALETTE_H

// A label uses at most 16 of the 32 colours; its 32-byte palette tells the
// browser which display colour each of the 16 slots shows (bytes 0..15) and
// which slot each extended colour 128 + i took (byte 16 + i).

struct browse_item;

// Makes the item's label palette from its label, unless it is already made.
void extract_label_palette(browse_item *item);

#endif
