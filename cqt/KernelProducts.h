#pragma once

#include <complex>
#include <cstdint>

// Internal to Cqt::OctaveTransform: the sparse products of a spectrum with the spectral kernels,
// compiled once per instruction set and chosen at run time. This header stays free of inline
// code, so that no function compiled for a wider instruction set can stand in for the baseline
// one at link time.

namespace Cqt::KernelProducts
{

/** Eight bins whose kernels run in lockstep, so that eight running sums hide the latency of each
    other's additions.

    Every bin of the group covers `steps` consecutive spectrum slots from its own first slot on:
    its kernel range, padded with zero values to the group's longest range. Each bin still adds
    its products in ascending slot order; a zero value adds a signed zero, which leaves the sum as
    it was. Step j holds 32 doubles, 8 for each pair of bins a, b (members 2p and 2p + 1):
    (Kr_a, Kr_a, Kr_b, Kr_b) and then (-Ki_a, Ki_a, -Ki_b, Ki_b). With a slot X = (Xr, Xi),
    X (Kr, Kr) + (Xi, Xr) (-Ki, Ki) is the plain complex product (Xr Kr - Xi Ki, Xi Kr + Xr Ki).
*/
struct Group
{
    static constexpr int size = 8;
    static constexpr int doublesPerStep = 4 * size;

    const double* values;              // steps x doublesPerStep, 64-byte aligned
    int steps;
    std::int32_t firstSlot[size];      // each member's first spectrum slot
    std::int32_t resultIndex[size];    // where each member's coefficient goes
};

/** Writes result[group.resultIndex[m]] for every member m of `groupCount` groups, reading the
    spectrum as 256 (re, im) slots, 16-byte aligned. No allocation, no locks. */
using Multiply = void (*) (const Group* groups, int groupCount, const double* spectrum,
                           std::complex<double>* result) noexcept;

/** The code the products run on: `baseline` (SSE2 on x86-64, scalar elsewhere) or `avx2` (AVX2
    with FMA); `automatic` picks the fastest that the processor allows. */
enum class Path
{
    automatic,
    baseline,
    avx2
};

/** True when this build and processor can run `path`. */
bool isAvailable (Path path) noexcept;

/** The products for `path` (automatic resolved), or null where the path is not available. */
Multiply select (Path path) noexcept;

/** The baseline products. */
Multiply baselineMultiply() noexcept;

/** The AVX2 and FMA products; call them only where the processor supports both. */
Multiply avx2Multiply() noexcept;

} // namespace Cqt::KernelProducts
