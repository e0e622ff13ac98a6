#pragma once
// The painting paver: each leaf painted the moment it is classified.
#include "box/box.h"
#include "interval/tbool.h"
#include "repere/repere.h"
#include "sivia/pave.h"

// The search box, built as box(2, true) before the program entry runs; its contents
// are meaningless until a click sets them.
extern box X0;

// Paves X, painting through DrawBox: inside red outlined purple, outside blue outlined
// olive, undetermined all yellow.
void Sivia(const repere& R, const box& X);

// Paints leaf X of class t as Sivia does.
void PaintLeaf(const repere& R, const PaveBox& X, tbool t);
