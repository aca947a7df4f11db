#ifndef ZORBEL_BUNDLE_H
#define ZORBEL_BUNDLE_H

// The cart bundle data.pod beside the program: the system cart, the GUI pod,
// the font pod, the head cart and the carts it may load.

struct vemo_pod;
struct vemo_rgb_palette;
struct vemo_zorbel_cart;

enum {
    ZORBEL_BUNDLE_SYSTEM_CART = 0,
    ZORBEL_BUNDLE_GUI = 1,
    ZORBEL_BUNDLE_FONT = 2,
    ZORBEL_BUNDLE_HEAD_CART = 3,
};

// Slots of the GUI pod that start-up reads.
enum {
    ZORBEL_GUI_PALETTE = 1,
    ZORBEL_GUI_TITLE = 4,
    ZORBEL_GUI_ICON = 6,
};

// The system cart of slot 0, whose first sound effect is the boot sound.
extern vemo_zorbel_cart *zorbel_system_cart;

// Loads the bundle into the machine record (data_pod, gui_pod, font_pod) and
// the system cart. Returns 0; else 1 when the file cannot be read and 2 when
// one of the slots 0 to 2 is missing or damaged, with nothing kept.
int zorbel_open_bundle(const char *path);
// The pod held by a file item of a pod, read from the start of its data;
// null when the slot holds no file or the file is no pod.
vemo_pod *zorbel_read_pod_item(const vemo_pod *pod, int slot);
// The window's title and icon and the display palette from the GUI pod.
void zorbel_apply_bundle_look();
// The display palette the GUI pod holds; null before a bundle was opened.
const vemo_rgb_palette *zorbel_bundle_palette();
// The bundle's title, which also names screenshots and recordings; "ZORBEL"
// until a bundle with a title was opened.
const char *get_embedded_cart_title();

#endif
