// Files for tests: temporary folders and files that remove themselves, and
// whole-file reads and writes.
#ifndef TEST_FILES_H
#define TEST_FILES_H

#include <cstdio>
#include <string>
#include <vector>

// A fresh folder under /tmp whose name starts with prefix, removed with
// everything in it when the object goes. Failing to make it or to remove it
// fails the running test.
class TempDir
{
  public:
    explicit TempDir(const std::string &prefix = "zorbel_test_");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const
    {
        return path_;
    }
    std::string file(const std::string &name) const
    {
        return path_ + "/" + name;
    }

  private:
    std::string path_;
};

// A fresh file under /tmp holding bytes, removed when the object goes (a
// test may remove it sooner).
class TempFile
{
  public:
    explicit TempFile(const std::string &bytes);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const
    {
        return path_;
    }

  private:
    std::string path_;
};

// Removes path and everything under it; false when something stays.
bool remove_tree(const std::string &path);

// The bytes of the file at path; empty when it cannot be read.
std::string read_file(const std::string &path);

// The bytes of the open file f from where it is to its end.
std::string read_stream(FILE *f);

// Writes bytes as the whole file at path; failing to fails the test.
void write_file(const std::string &path, const std::string &bytes);

// A cart in the text form: code, then other sections (the sfx and music,
// say) as sections gives them.
std::string text_cart(const std::string &code, const std::string &sections = "");

// The names of the files in folder dir ending in suffix, sorted; none when
// the folder cannot be read.
std::vector<std::string> file_names(const std::string &dir, const std::string &suffix);

#endif
