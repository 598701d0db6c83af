#include "aifftools.h"
