// A logic file reaching up into the engine: must not compile.
#include "logic/motion/RateLimiter.h"
#include "engine/serial/SerialPort.h"
