// Forwarding header: the plug-in interface moved to abi/oxapi.h, where host and
// plug-in both include it. Kept for one release; include abi/oxapi.h instead.
#pragma once
#include "abi/oxapi.h"
