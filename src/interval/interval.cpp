#include "interval.h"

#include <new>

void* interval_recycling::NewBlock() { return ::operator new(kBlock); }
