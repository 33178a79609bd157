// A window file reaching up into a program: must not compile. Its own tier's
// header and the lower tiers' come first, so that only the program's is missing.
#include "logic/motion/RateLimiter.h"
#include "engine/network/UdpSockets.h"
#include "window/look/Palette.h"
#include "programs/headless/BridgeArguments.h"
