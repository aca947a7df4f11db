/*
 * Points vemo_state.log_file at a temporary file and zeroes vemo_debug_indentation until
 * destruction restores both; text() returns everything logged so far. Captures restore what they
 * saved, so nested ones must end in reverse order.
 */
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
        fflush(file_);
        rewind(file_);
        std::string out = read_stream(file_);
        // Back at the end, later log lines append after the text just read.
        fseek(file_, 0, SEEK_END);
        return out;
    }

  private:
    FILE *saved_ = nullptr;
    FILE *file_ = nullptr;
    int saved_indent_ = 0;
};

#endif
