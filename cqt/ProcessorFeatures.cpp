/*
 * Asks the processor at run time on x86-64; other targets get a constant false.
 */
#include "cqt/ProcessorFeatures.h"

namespace Cqt
{

bool processorHasAvx2AndFma() noexcept
{
#if defined(__x86_64__)
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

} // namespace Cqt
