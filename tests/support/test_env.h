// Environment variables changed for a while.
#ifndef TEST_ENV_H
#define TEST_ENV_H

#include <string>

// Sets the variable name to value (unsets it for a null value) for the life
// of the object, and then puts back what was there.
class EnvValue
{
  public:
    EnvValue(const char *name, const char *value);
    ~EnvValue();
    EnvValue(const EnvValue &) = delete;
    EnvValue &operator=(const EnvValue &) = delete;

  private:
    std::string name_, old_;
    bool had_ = false;
};

#endif
