// Whose rights the program's file operations have while it is root: those
// of the user who owns the path, on the thread that took them alone.
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "test_files.h"
#include "vemo_rights.h"

namespace
{

// 0, or the errno of opening path for reading.
int open_error(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

std::vector<gid_t> groups()
{
    std::vector<gid_t> list(getgroups(0, nullptr));
    list.resize(getgroups((int)list.size(), list.data()));
    return list;
}

} // namespace

// A link a user planted in their folder, to a file only root may read: with
// the user's rights taken for it, the taking thread may not open the file,
// while another thread (the audio's, the forum's) keeps root's rights; once
// they are put back, root's rights and groups are whole again. A path of
// root's own takes no other rights.
TEST(Rights, AUsersRightsHoldOnTheTakingThreadAlone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root has rights to give up";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string vault = dir.file("vault"), theirs = dir.file("theirs");
    ASSERT_EQ(mkdir(vault.c_str(), 0700), 0);
    write_file(vault + "/secret", "root's");
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    const std::string link = theirs + "/link";
    ASSERT_EQ(symlink((vault + "/secret").c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    const std::vector<gid_t> root_groups = groups();

    vemo_rights own;
    vemo_rights_of(dir.file("mine").c_str(), &own);
    EXPECT_EQ(own.other, 0);

    // started before the rights are taken, as the program's threads are (a
    // thread starts with the rights of the one that starts it)
    std::promise<void> taken;
    int other_thread = -1;
    std::thread other([&] {
        taken.get_future().wait();
        other_thread = open_error(link);
    });
    vemo_rights rights;
    ASSERT_EQ(vemo_take_rights_of(link.c_str(), &rights), 0);
    EXPECT_EQ(rights.other, 1);
    EXPECT_EQ(rights.uid, 65534u);
    EXPECT_EQ(open_error(link), EACCES);
    taken.set_value();
    other.join();
    EXPECT_EQ(other_thread, 0);
    // nested: the same user again, then back
    vemo_rights again;
    ASSERT_EQ(vemo_take_rights_of(theirs.c_str(), &again), 0);
    EXPECT_EQ(open_error(link), EACCES);
    vemo_put_back_rights(&again);
    EXPECT_EQ(open_error(link), EACCES);
    vemo_put_back_rights(&rights);

    EXPECT_EQ(open_error(link), 0);
    EXPECT_EQ(groups(), root_groups);
}
