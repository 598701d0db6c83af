#include "conv_settings.h"
