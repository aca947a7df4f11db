#include "vemo_config.h"

vemo_config cconfig;
vemo_config cconfig0;
vemo_load_config_fn vemo_load_config_func;
vemo_save_config_fn vemo_save_config_func;
