#include "headview/ObjLoader.h"
