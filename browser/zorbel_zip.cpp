/*
 * Writes a folder tree into a minizip archive, creating the archive or adding to an existing one.
 * generate_zip_file opens the archive and hands it to add_to_zip_file, which walks the folder
 * recursively, reads each file whole and passes it to add_entry. add_entry stamps the entry with
 * the current local time and an attribute word. The file-level flag executable_next is shared
 * state: it is set just before a file is added and cleared by add_entry once attributes are
 * chosen, so it covers one entry only.
 */
#include "zorbel_zip.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <zip.h>

#include "vemo_stream.h"

// Nonzero means the next add_entry call records executable attributes instead of plain-file ones.
static int executable_next;

void mz_set_executable_bit_on_next_file()
{
    executable_next = 1;
}

static int is_executable_name(const char *name)
{
    // A name with no dot at all, or containing ".exe" anywhere (so "run.exe.txt" counts too), is
    // taken as executable.
    return !strchr(name, '.') || strstr(name, ".exe");
}

static void set_entry_time(zip_fileinfo *info)
{
    time_t now = time(nullptr);
    struct tm t;
    // Zeroed first so a failed localtime_r leaves an all-zero date rather than leftover stack
    // bytes.
    memset(info, 0, sizeof *info);
    if (!localtime_r(&now, &t))
        return;
    info->tmz_date.tm_sec = (uInt)t.tm_sec;
    info->tmz_date.tm_min = (uInt)t.tm_min;
    info->tmz_date.tm_hour = (uInt)t.tm_hour;
    info->tmz_date.tm_mday = (uInt)t.tm_mday;
    info->tmz_date.tm_mon = (uInt)t.tm_mon;
    // struct tm counts years from 1900; adding it back stores the full year, while tm_mon stays
    // 0-based as in struct tm.
    info->tmz_date.tm_year = (uInt)t.tm_year + 1900;
}

static int add_entry(zipFile zip, const std::string &name, const void *data, size_t size,
                     int folder)
{
    zip_fileinfo info;
    set_entry_time(&info);
    if (folder)
        info.external_fa = ZIP_ATTR_FOLDER;
    else
        info.external_fa = executable_next ? ZIP_ATTR_EXECUTABLE : ZIP_ATTR_FILE;
    // The mark holds for one entry only.
    executable_next = 0;
    // Folders are stored with method and level 0; files use deflate at level 9 with raw windows
    // (-MAX_WBITS). The last argument asks for zip64 fields once the size reaches 0xffffffff
    // bytes, which 32-bit size fields cannot hold.
    int r = zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    folder ? 0 : Z_DEFLATED, folder ? 0 : 9, 0, -MAX_WBITS,
                                    DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    ZIP_VERSION_MADE_BY, 0, size >= 0xffffffffu);
    if (r != ZIP_OK)
        return 1;
    // An empty file writes no data. On a failed write the entry is still closed before returning,
    // so the archive is not left with an entry open.
    if (size > 0 && zipWriteInFileInZip(zip, data, (unsigned)size) != ZIP_OK) {
        zipCloseFileInZip(zip);
        return 1;
    }
    return zipCloseFileInZip(zip) != ZIP_OK;
}

static int read_whole(const std::string &path, std::vector<unsigned char> &out)
{
    FILE *f = vemo_open_file(path.c_str(), "rb");
    if (!f)
        return 1;
    // Appends in 64 KiB pieces to out without clearing it, so callers pass an empty vector.
    unsigned char piece[65536];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, f)) > 0)
        out.insert(out.end(), piece, piece + n);
    // A read error after a partial read still gives 1; reaching end of file alone gives 0.
    int failed = ferror(f);
    fclose(f);
    return failed;
}

int add_to_zip_file(void *zip, const char *folder, const char *prefix, int depth)
{
    if (depth > ZIP_MAX_DEPTH)
        return 1;
    DIR *d = opendir(folder);
    if (!d)
        return 1;
    int failed = 0;
    struct dirent *e;
    while ((e = readdir(d)) != nullptr) {
        // Skips ".", ".." and every other name beginning with a dot.
        if (e->d_name[0] == '.')
            continue;
        std::string path = std::string(folder) + "/" + e->d_name;
        std::string name = std::string(prefix) + e->d_name;
        struct stat st;
        // Entries that vanish or cannot be stat'ed are skipped without setting failed.
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            name += "/";
            failed |= add_entry((zipFile)zip, name, nullptr, 0, 1);
            // A folder found at depth 32 gets its own entry, but nothing inside it is added.
            if (depth + 1 <= ZIP_MAX_DEPTH)
                failed |= add_to_zip_file(zip, path.c_str(), name.c_str(), depth + 1);
            continue;
        }
        std::vector<unsigned char> data;
        if (read_whole(path, data) != 0) {
            printf("** export error: couldn't read: %s\n", path.c_str());
            failed = 1;
            continue;
        }
        // The mark is set only after the read succeeded, so a failed read cannot leave it pending
        // for the next entry.
        if (is_executable_name(e->d_name))
            mz_set_executable_bit_on_next_file();
        failed |= add_entry((zipFile)zip, name, data.data(), data.size(), 0);
    }
    closedir(d);
    return failed;
}

int generate_zip_file(const char *path, const char *folder, const char *prefix)
{
    struct stat st;
    int exists = stat(path, &st) == 0;
    // An existing file is added to (APPEND_STATUS_ADDINZIP) rather than replaced.
    zipFile zip = zipOpen64(path, exists ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (!zip)
        return 1;
    int failed = add_to_zip_file(zip, folder, prefix, 0);
    // Closed even when adding failed, so entries written so far are kept; a failed close also
    // counts as failure.
    if (zipClose(zip, nullptr) != ZIP_OK)
        failed = 1;
    return failed;
}
