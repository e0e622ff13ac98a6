#include "app/icon.h"
