#include "app/icon.h"
#include "app/main_form.h"
#include "sivia/sivia.h"
