// A logic file reaching up into the engine: must not compile. Its own tier's
// header comes first, so that only the engine's is missing.
#include "logic/motion/RateLimiter.h"
#include "engine/serial/SerialPort.h"
