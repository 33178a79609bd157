#include "engine/Bridge.h"
