#include "wavetools.h"
