// An engine file reaching up into the window: must not compile.
#include "window/look/Palette.h"
