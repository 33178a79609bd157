// An engine file reaching up into the window: must not compile. Its own tier's
// header and a lower tier's come first, so that only the window's is missing.
#include "logic/motion/RateLimiter.h"
#include "engine/network/UdpSockets.h"
#include "window/look/Palette.h"
