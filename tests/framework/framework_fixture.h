#ifndef FRAMEWORK_FIXTURE_H
#define FRAMEWORK_FIXTURE_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "vemo_log.h"
#include "vemo_state.h"

// A fresh temporary folder, removed with everything in it at the end.
class TempDir
{
  public:
    TempDir()
    {
        char tmpl[] = "/tmp/zorbel_test_XXXXXX";
        char *p = mkdtemp(tmpl);
        if (p)
            path_ = p;
    }
    ~TempDir()
    {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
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

inline std::string read_file(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

inline void write_file(const std::string &path, const std::string &data)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// Routes vemo_debug into a temporary file for the life of the object.
class LogCapture
{
  public:
    LogCapture()
    {
        saved_ = vemo_state.log_file;
        saved_indent_ = vemo_debug_indentation;
        file_ = tmpfile();
        vemo_state.log_file = file_;
        vemo_debug_indentation = 0;
    }
    ~LogCapture()
    {
        vemo_state.log_file = saved_;
        vemo_debug_indentation = saved_indent_;
        if (file_)
            fclose(file_);
    }
    std::string text() const
    {
        std::string out;
        fflush(file_);
        long end = ftell(file_);
        rewind(file_);
        out.resize((size_t)end);
        size_t got = fread(&out[0], 1, (size_t)end, file_);
        out.resize(got);
        fseek(file_, 0, SEEK_END);
        return out;
    }

  private:
    FILE *saved_ = nullptr;
    FILE *file_ = nullptr;
    int saved_indent_ = 0;
};

#endif
