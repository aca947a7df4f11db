/*
 * Helpers for test files: temporary folders and files under /tmp, removed by their destructors,
 * and whole-file reads and writes. Failures inside these report through gtest's ADD_FAILURE or
 * ASSERT, so the running test fails rather than stopping the program. file_names lists a folder's
 * names by suffix, sorted.
 */
#include "test_files.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

TempDir::TempDir(const std::string &prefix)
{
    // mkdtemp rewrites the six X's in place; on failure path_ stays empty, so the destructor
    // removes nothing.
    std::string name = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(&name[0]))
        path_ = name;
    else
        ADD_FAILURE() << "could not make a temporary folder " << name;
}

TempDir::~TempDir()
{
    if (!path_.empty() && !remove_tree(path_))
        ADD_FAILURE() << "could not remove " << path_;
}

TempFile::TempFile(const std::string &bytes)
{
    // A writable array, since mkstemp fills in the X's.
    char name[] = "/tmp/zorbel_test_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        ADD_FAILURE() << "could not make a temporary file";
        return;
    }
    path_ = name;
    // A single write: a short one fails the test and leaves the file shorter.
    if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        ADD_FAILURE() << "could not write " << path_;
    close(fd);
}

TempFile::~TempFile()
{
    if (!path_.empty())
        unlink(path_.c_str());
}

bool remove_tree(const std::string &path)
{
    std::error_code error;
    // The error_code form reports failure here instead of throwing.
    std::filesystem::remove_all(path, error);
    return !error;
}

std::string read_file(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "";
    std::string out = read_stream(f);
    fclose(f);
    return out;
}

std::string read_stream(FILE *f)
{
    std::string out;
    char buf[4096];
    size_t n;
    // Stops at end of file or on an error, which cannot be told apart here.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return out;
}

void write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    // ASSERT returns from write_file only; the caller goes on.
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string text_cart(const std::string &code, const std::string &sections)
{
    return "zorbel cartridge // x\nversion 27\n__lua__\n" + code + "\n" + sections;
}

std::vector<std::string> file_names(const std::string &dir, const std::string &suffix)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // The strict size test leaves out a name that is exactly the suffix.
        if (n.size() > suffix.size() &&
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(n);
    }
    closedir(d);
    // readdir gives no set order, so the names are sorted.
    std::sort(names.begin(), names.end());
    return names;
}
