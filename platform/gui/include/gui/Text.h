#pragma once
// Moved to the core library; this name stays for the benchmark programs
// until they include "core/Text.h".
#include "core/Text.h"
