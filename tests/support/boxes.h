#pragma once
#include "box/box.h"

// The box [xlo, xhi] x [ylo, yhi], built the way the program builds its boxes.
inline box Box2(double xlo, double xhi, double ylo, double yhi) {
    box b(2, true);
    b[1] = interval(xlo, xhi);
    b[2] = interval(ylo, yhi);
    return b;
}
