#include "find_tag.h"
