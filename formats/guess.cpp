#include "guess.h"
