#ifndef ZORBEL_EXPORT_H
#define ZORBEL_EXPORT_H

// The exporter: the working cart with up to 15 more as stand-alone player
// builds for Windows, Linux, macOS and the Raspberry Pi, each tree with its
// data.pod bundle beside the player, plus one zip archive per tree.

#include <cstddef>
#include <cstdint>

struct vemo_bitmap;
struct vemo_pod;
struct vemo_stream;
struct vemo_zorbel_cart;

#define EXPORT_NAMES_MAX  31
#define EXPORT_NAME_SIZE  1024
#define EXPORT_CARTS_MAX  16
#define EXPORT_ICON_SIZE  128
#define ICNS_FILE_SIZE    65948
#define WINDOWS_ICON_BACK 14632

// Parsed export parameters: names and the "-x" switches ('a'..'z').
struct export_params {
    int32_t count;
    char names[EXPORT_NAMES_MAX][EXPORT_NAME_SIZE];
    int32_t value[26]; // -1 when unset; flags 'w', 'f', 'j' are 1 when given
    char p_text[128];
};

extern export_params param_list0;

// Splits text at blanks and commas into param_list0: 0, or -1 after printing
// "bad argument".
int extract_parameters(const char *text);
// The value of switch letter c, -1 when unset.
int export_param(char c);

int export_bin(const char *text);
// What the -export switch runs with the export name; it writes nothing in
// this build.
void do_export(const char *name);
// The exporter's way back in; it reads nothing in this build.
void do_import(const char *name);
vemo_pod *generate_dat_file(const export_params *params);
// The cart's 32 KiB flattened image into a new buffer; 0, or the image error.
int save_cart_to_file_as_32k_flattened_block(const vemo_zorbel_cart *cart, vemo_stream *buffer);
// Writes a template item's bytes (null: a 5-byte placeholder); 0, or 1 after
// printing "could not write %s".
int save_binary_file(const char *path, const vemo_stream *item);
// 0, or 1 when the file cannot be written.
int save_icns(const vemo_bitmap *bitmap, const char *path);
// Writes the 128x128 icon into a Windows executable image at the place its
// marker gives: 0, or 1 (logged) when there is no marker or no room.
int inject_windows_icon(const vemo_bitmap *bitmap, uint8_t *data, size_t size);
void generate_shadow(vemo_bitmap *bitmap);
int save_osx_framework(const char *folder, const vemo_pod *framework);
int create_plist_file(const char *path, const char *name);

#endif
