#ifndef VEMO_RIGHTS_H
#define VEMO_RIGHTS_H

#include <dirent.h>
#include <sys/types.h>

// Whose rights a file operation is done with. A run as root (for the GPIO)
// over a user's home must do there only what that user could: it must not
// follow a link the user planted into a place only root may read or write,
// nor rewrite a file the user made read-only. So every open, create, rename
// and link of the player's files is done, while the program is root, with
// the file-system identity of the user who owns the path: the innermost
// folder or link along it (as named, links not followed) owned by another
// user than the program, with that folder's or link's group and no other
// groups. What is made new so is that user's, in that group. The identity
// is the calling thread's alone (setfsuid), so the audio and forum threads
// keep their own; a program that is not root is bound by its own rights and
// changes nothing.
struct vemo_rights {
    int other; // another user owns the path: uid and gid are theirs
    uid_t uid;
    gid_t gid;
};

// The identity operations on path are done with.
void vemo_rights_of(const char *path, vemo_rights *rights);

// Takes rights (found by vemo_rights_of) for this thread until the matching
// vemo_put_back_rights; such spans may nest. 0, or -1 with errno EPERM when
// they could not be taken: the operation must then not be done.
int vemo_take_rights(const vemo_rights *rights);
void vemo_put_back_rights(const vemo_rights *rights);

// Both steps for one path. The caller puts back what it took only when this
// returned 0.
int vemo_take_rights_of(const char *path, vemo_rights *rights);

// opendir with the rights of the folder's owner.
DIR *vemo_open_folder(const char *path);

#endif
