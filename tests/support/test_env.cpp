/*
 * Saves the variable's old value, or that it was unset, then sets it; the destructor restores that
 * state.
 */
#include "test_env.h"

#include <stdlib.h>

EnvValue::EnvValue(const char *name, const char *value) : name_(name)
{
    const char *old = getenv(name);
    had_ = old != nullptr;
    if (old)
        old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

EnvValue::~EnvValue()
{
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}
