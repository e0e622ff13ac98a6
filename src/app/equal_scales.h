#pragma once
// --aspect stretch|equal, which every program takes: whether the search box is stretched
// to fill the client area (the default, as the window always has), or widened around its
// centre so that one unit is as many pixels across as up.
#include <optional>
#include <string>

#include "set_options.h"
#include "sivia/pave.h"

enum class Aspect { Stretch, Equal };

// The help line for --aspect, in the layout of kSetOptionsHelp.
extern const char* const kAspectHelp;

// Takes argv[i] if it is --aspect, as "--aspect value" (i then moves past the value) or
// "--aspect=value". Error: `error` says why, in one line without the program's name.
SetOptionResult TakeAspectOption(int argc, char* const* argv, int& i, Aspect& aspect, std::string& error);

// The box `box` widened around its centre, in x or in y, so that a width x height client
// area shows as many units per pixel across as up; the box itself where it already does.
// The result always holds `box`. None where the widened side would not be a finite
// double (a box near the largest doubles on a very elongated client), or where a side
// of the client is not positive.
std::optional<PaveBox> EqualScales(const PaveBox& box, int width, int height);

// "XMIN,XMAX,YMIN,YMAX" in the shortest decimals that read back as the same doubles:
// what --box takes to pave exactly this box.
std::string BoxText(const PaveBox& box);
