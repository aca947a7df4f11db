#ifndef FRAMEWORK_RUN_H
#define FRAMEWORK_RUN_H

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "platform/vemo_platform.h"
#include "platform/vemo_platform_fake.h"
#include "test_env.h"
#include "vemo_config.h"
#include "vemo_main.h"
#include "vemo_state.h"
#include "vemo_video.h"

// A framework run on the fake platform with a temporary HOME; everything the
// run changes is put back afterwards.
class FrameworkRun : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        old_platform_ = vemo_platform_get();
        vemo_fake_reset();
        vemo_platform_set(vemo_platform_fake());
        home_.reset(new EnvValue("HOME", dir_.path().c_str()));
        marker_ = dir_.file("cabinet-marker");
        vemo_cabinet_marker = marker_.c_str();
        vemo_set_load_config_func(nullptr);
        vemo_set_save_config_func(nullptr);
        vemo_set_application_title("zorbel");
        vemo_console = 0;
        // Every run of the program starts full screen until its settings
        // say otherwise; an earlier test may have left a window.
        vemo_screen_mode = 1;
        set_args({"zorbel"});
    }
    void TearDown() override
    {
        vemo_exit();
        vemo_set_load_config_func(nullptr);
        vemo_set_save_config_func(nullptr);
        vemo_cabinet_marker = VEMO_CABINET_MARKER;
        vemo_platform_set(old_platform_);
        home_.reset();
        vemo_argc = 0;
        vemo_argv = nullptr;
        cconfig.deferred_dealloc = 0;
    }

    void set_args(std::vector<std::string> args)
    {
        args_ = std::move(args);
        argv_.clear();
        for (std::string &a : args_)
            argv_.push_back(&a[0]);
        argv_.push_back(nullptr);
        vemo_argc = (int)args_.size();
        vemo_argv = argv_.data();
    }
    int argc() const
    {
        return (int)args_.size();
    }
    char **argv()
    {
        return argv_.data();
    }

    std::string user_dir() const
    {
        return dir_.path() + "/.tovandel/zorbel/";
    }
    std::string config_path() const
    {
        return user_dir() + "config.txt";
    }
    std::string log_text() const
    {
        return read_file(user_dir() + "log.txt");
    }
    void write_config(const std::string &text)
    {
        std::system(("mkdir -p '" + user_dir() + "'").c_str());
        write_file(config_path(), text);
    }
    // One start and exit of the framework, as the application would do it.
    void start_and_exit()
    {
        vemo_init();
        vemo_exit();
    }

    TempDir dir_;
    std::string marker_;

  private:
    const vemo_platform *old_platform_ = nullptr;
    std::unique_ptr<EnvValue> home_;
    std::vector<std::string> args_;
    std::vector<char *> argv_;
};

#endif
