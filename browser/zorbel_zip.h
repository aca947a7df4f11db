#ifndef ZORBEL_ZIP_H
#define ZORBEL_ZIP_H

// Zip archives of exported folder trees. Entries record a Unix origin
// (version made by 0x031E) and Unix modes in their external attributes, so
// executables unpacked on Linux and macOS keep their executable bit.

#define ZIP_MAX_DEPTH 32

#define ZIP_VERSION_MADE_BY 0x031E
#define ZIP_ATTR_FOLDER     (0x10u + 0x01FD0000u)
#define ZIP_ATTR_EXECUTABLE 0x81FD0000u
#define ZIP_ATTR_FILE       0x81A40000u

// Marks the next file added to an archive as executable.
void mz_set_executable_bit_on_next_file();

// Adds every entry of folder not beginning with '.' under prefix: folders
// as empty "name/" entries and their contents (while depth stays within
// ZIP_MAX_DEPTH), files read whole at compression level 9. zip is an open
// minizip handle. 0, or 1 when depth is too deep or an entry failed.
int add_to_zip_file(void *zip, const char *folder, const char *prefix, int depth);
// Adds the tree at folder to the archive at path (created when missing,
// else added to): 0, or 1 when the archive cannot be opened or written.
int generate_zip_file(const char *path, const char *folder, const char *prefix);

#endif
