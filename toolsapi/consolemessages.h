// Forwarding header: the console message functions moved to cli/consolemessages.h,
// the only program that uses them. Kept for one release; include the new path.
#pragma once
#include "cli/consolemessages.h"
