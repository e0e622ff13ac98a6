#pragma once
// The application icon: 16 colours, a 32 x 32 picture and a 16 x 16 one, compiled in.
// It reaches the window backends as a stored property of the main form.
#include "platform/icon.h"

extern const TIcon kAppIcon;
