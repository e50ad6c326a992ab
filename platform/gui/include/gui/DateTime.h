#pragma once
// Moved to the core library; this name stays for the benchmark programs
// until they include "core/DateTime.h".
#include "core/DateTime.h"
