// UBSan's settings for the fuzz targets that use JUCE, also when one is run by
// hand: the first report stops the run, as -fno-sanitize-recover does for the
// OBJ target, except for the known faults inside JUCE that the target's file in
// fuzz/ubsan/ lists (the checks stay recoverable so that such a list can work).
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1" VANTOREL_FUZZ_UBSAN_SUPPRESSIONS;
}
