#include "conv_job.h"
