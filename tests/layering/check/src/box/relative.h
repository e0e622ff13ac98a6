#include "../platform/forms.h"
