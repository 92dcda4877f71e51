#pragma once

#include "cqt/KernelProducts.h"

// Internal to Cqt::OctaveTransform: the group products, written once over an instruction-set
// policy `Ops` and instantiated in one source file per instruction set. Everything here is a
// member of the template, so each instantiation is compiled with its own file's flags.
//
// Ops provides, for a vector V of two complex values (four doubles): zero, load (32-byte
// aligned), loadSlots (one (re, im) slot from each of two addresses, 16-byte aligned),
// storeSlots (the reverse), swapParts ((re, im) to (im, re) in both), add, mul and mulAdd
// (a b + c, fused where the instruction set has it).

namespace Cqt::KernelProducts
{

template <typename Ops>
struct Passes
{
    using V = typename Ops::V;

    static constexpr int pairs = Group::size / 2;

    static void multiply (const Group* groups, int groupCount, const double* spectrum, std::complex<double>* result) noexcept
    {
        for (int g = 0; g < groupCount; ++g)
            multiplyGroup (groups[g], spectrum, reinterpret_cast<double*> (result));
    }

    static void multiplyGroup (const Group& group, const double* spectrum, double* result) noexcept
    {
        const double* slots[Group::size];

        for (int m = 0; m < Group::size; ++m)
            slots[m] = spectrum + 2 * group.firstSlot[m];

        V sums[pairs];

        for (auto& sum : sums)
            sum = Ops::zero();

        const auto* values = group.values;

        for (int j = 0; j < group.steps; ++j, values += Group::doublesPerStep)
            for (int p = 0; p < pairs; ++p)
            {
                const auto x = Ops::loadSlots (slots[2 * p] + 2 * j, slots[2 * p + 1] + 2 * j);
                const auto* k = values + 8 * p;
                const auto product = Ops::mulAdd (Ops::swapParts (x), Ops::load (k + 4), Ops::mul (x, Ops::load (k)));
                sums[p] = Ops::add (sums[p], product);
            }

        for (int p = 0; p < pairs; ++p)
            Ops::storeSlots (result + 2 * group.resultIndex[2 * p], result + 2 * group.resultIndex[2 * p + 1], sums[p]);
    }
};

} // namespace Cqt::KernelProducts
