#include "vemo_rights.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "vemo_path.h"

// The raw calls change the calling thread alone: the C library's wrappers
// of some of them change every thread of the program, which would take the
// rights of the audio or forum thread in the middle of their own work.
#ifdef SYS_setfsuid32
#define SYS_FSUID  SYS_setfsuid32
#define SYS_FSGID  SYS_setfsgid32
#define SYS_GROUPS SYS_setgroups32
#else
#define SYS_FSUID  SYS_setfsuid
#define SYS_FSGID  SYS_setfsgid
#define SYS_GROUPS SYS_setgroups
#endif

// This thread's spans of another user's rights, and the groups it had
// before the first: they come back when the last span ends.
static thread_local int spans;
static thread_local std::vector<gid_t> outer_groups;
// The identity each span puts back, one per depth.
static thread_local std::vector<uid_t> uid_stack;
static thread_local std::vector<gid_t> gid_stack;

static uid_t current_fsuid()
{
    return (uid_t)syscall(SYS_FSUID, (uid_t)-1);
}

static gid_t current_fsgid()
{
    return (gid_t)syscall(SYS_FSGID, (gid_t)-1);
}

// Sets this thread's file-system identity: 1 when it holds.
static int set_identity(uid_t uid, gid_t gid)
{
    syscall(SYS_FSGID, gid);
    syscall(SYS_FSUID, uid);
    return current_fsuid() == uid && current_fsgid() == gid;
}

// Notes the owner of what p names (links not followed) when it is another
// user than the program's. 0 when p is not there.
static int note_owner(const char *p, int last, vemo_rights *rights)
{
    struct stat st;
    if (lstat(p, &st) != 0)
        return 0;
    // the file itself is the folder's business, not whose it is
    if (last && S_ISREG(st.st_mode))
        return 1;
    if (st.st_uid != geteuid()) {
        rights->other = 1;
        rights->uid = st.st_uid;
        rights->gid = st.st_gid;
    }
    return 1;
}

void vemo_rights_of(const char *path, vemo_rights *rights)
{
    memset(rights, 0, sizeof *rights);
    if (!path || !path[0] || geteuid() != 0)
        return;
    // A relative path is walked from the root, through the working folder.
    std::string full = path;
    if (path[0] != '/') {
        char here[VEMO_PATH_SIZE];
        if (getcwd(here, sizeof here))
            full = std::string(here) + "/" + path;
        else
            note_owner(".", 0, rights);
    }
    // each folder (and link) along the path, as named, the innermost last
    for (size_t i = 1; i < full.size(); i++) {
        if (full[i] != '/' || full[i - 1] == '/')
            continue;
        if (!note_owner(full.substr(0, i).c_str(), 0, rights))
            return;
    }
    if (full.back() != '/')
        note_owner(full.c_str(), 1, rights);
}

int vemo_take_rights(const vemo_rights *rights)
{
    if (!rights->other)
        return 0;
    if (spans == 0) {
        int n = getgroups(0, nullptr);
        outer_groups.resize(n > 0 ? (size_t)n : 0);
        if (n < 0 || getgroups(n, outer_groups.data()) != n) {
            errno = EPERM;
            return -1;
        }
        // none of root's groups: only the one the owner's folder has
        if (syscall(SYS_GROUPS, 0, nullptr) != 0) {
            errno = EPERM;
            return -1;
        }
    }
    uid_stack.push_back(current_fsuid());
    gid_stack.push_back(current_fsgid());
    spans++;
    if (!set_identity(rights->uid, rights->gid)) {
        vemo_put_back_rights(rights);
        errno = EPERM;
        return -1;
    }
    return 0;
}

void vemo_put_back_rights(const vemo_rights *rights)
{
    if (!rights->other || spans == 0)
        return;
    set_identity(uid_stack.back(), gid_stack.back());
    uid_stack.pop_back();
    gid_stack.pop_back();
    if (--spans == 0)
        syscall(SYS_GROUPS, outer_groups.size(), outer_groups.data());
}

int vemo_take_rights_of(const char *path, vemo_rights *rights)
{
    vemo_rights_of(path, rights);
    return vemo_take_rights(rights);
}

DIR *vemo_open_folder(const char *path)
{
    vemo_rights rights;
    if (vemo_take_rights_of(path, &rights) != 0)
        return nullptr;
    DIR *folder = opendir(path);
    int error = errno;
    vemo_put_back_rights(&rights);
    errno = error;
    return folder;
}
