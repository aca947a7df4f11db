#ifndef FRAMEWORK_FIXTURE_H
#define FRAMEWORK_FIXTURE_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "test_files.h"
#include "vemo_log.h"
#include "vemo_state.h"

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
