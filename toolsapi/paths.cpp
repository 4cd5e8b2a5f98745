#include "toolsapi/paths.h"
