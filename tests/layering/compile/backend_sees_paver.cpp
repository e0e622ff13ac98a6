#include "repere/repere.h"
