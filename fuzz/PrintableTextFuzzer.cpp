/*
 * libFuzzer entry point that runs FuzzPrintableText on each input and always returns 0.
 */
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzPrintableText(data, size);
    return 0;
}
