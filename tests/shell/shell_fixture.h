#ifndef SHELL_FIXTURE_H
#define SHELL_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../framework/framework_run.h"
#include "vemo_config.h"
#include "zorbel_app.h"
#include "zorbel_app_refs.h"
#include "zorbel_machine.h"
#include "zorbel_main.h"

// The player's settings from scratch: defaults in the record, a zeroed
// machine and the framework's default settings, on the fake platform with a
// temporary HOME (the framework's test run). The shell is installed as the
// framework's application, as the programs install it.
class ShellTest : public FrameworkRun
{
  protected:
    void SetUp() override
    {
        FrameworkRun::SetUp();
        zorbel_install_app();
        reset();
    }
    void TearDown() override
    {
        FrameworkRun::TearDown();
        vemo_app_hooks_reset();
        zorbel_app_refs_reset();
        memset(pstate, 0, sizeof *pstate);
    }
    void reset()
    {
        vemo_config_default();
        memset(pstate, 0, sizeof *pstate);
        zorbel_app_reset();
    }
    // The words after the program's name, for the framework's pass and the
    // shell's.
    void set_words(std::vector<std::string> words)
    {
        words.insert(words.begin(), "zorbel");
        set_args(std::move(words));
    }
};

#endif
