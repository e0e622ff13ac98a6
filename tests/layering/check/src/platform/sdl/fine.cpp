#include "sdl_window.h"
#include "platform/forms.h"
#include "platform/raster.h"
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <wayland-client-core.h>
