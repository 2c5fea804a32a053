#pragma once
// The hex helper is shared by every subsystem, so it lives with the canvas helpers.
#include "Quillmark/canvas/HexColor.h"
