#pragma once

namespace Cqt
{

/** True when this build targets x86-64 and the processor runs AVX2 and FMA instructions, the
    condition for every AVX2 kernel of the engine. Compiled for the baseline, so any thread may ask
    before choosing a kernel; no allocation. */
bool processorHasAvx2AndFma() noexcept;

} // namespace Cqt
