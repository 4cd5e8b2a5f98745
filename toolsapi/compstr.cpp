#include "toolsapi/compstr.h"
