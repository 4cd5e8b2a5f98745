#include "toolsapi/text.h"
