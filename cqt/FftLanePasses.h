#pragma once

#include "cqt/FftKernels.h"

// Internal to Cqt::Fft: the vector passes, written once over an instruction-set policy `Ops` and
// instantiated in one source file per instruction set. Every function here is a member of the
// template, so each instantiation is compiled with its own file's flags.
//
// Ops provides, for a vector V of four doubles: load / loadUnaligned / store (aligned, 32 bytes),
// broadcast, splat, add, sub, mul, mulAdd (a b + c), mulSub (a b - c), negMulAdd (c - a b),
// reverse (lanes 3 2 1 0); loadPairs (four (re, im) pairs into lane slots, in the order Ops
// chooses), transposeToSubTransforms (four vectors of lane slots into four vectors of
// consecutive points, one per sub-transform in natural order, undoing loadPairs' slot order),
// storePairs / storePairsUnaligned (re and im vectors as four (re, im) pairs).

namespace Cqt::FftKernels
{

template <typename Ops>
struct LanePasses
{
    using V = typename Ops::V;

    /** Four complex values, one per lane: an element of a lane array, stored as re[4] then im[4]. */
    struct Cv
    {
        V re, im;
    };

    static constexpr int elementSize = 8; // doubles per element

    static Cv add (Cv a, Cv b) noexcept { return { Ops::add (a.re, b.re), Ops::add (a.im, b.im) }; }
    static Cv sub (Cv a, Cv b) noexcept { return { Ops::sub (a.re, b.re), Ops::sub (a.im, b.im) }; }

    /** a - i b */
    static Cv subTimesI (Cv a, Cv b) noexcept { return { Ops::add (a.re, b.im), Ops::sub (a.im, b.re) }; }

    /** a + i b */
    static Cv addTimesI (Cv a, Cv b) noexcept { return { Ops::sub (a.re, b.im), Ops::add (a.im, b.re) }; }

    static Cv mul (Cv a, V wRe, V wIm) noexcept
    {
        return { Ops::mulSub (a.re, wRe, Ops::mul (a.im, wIm)), Ops::mulAdd (a.re, wIm, Ops::mul (a.im, wRe)) };
    }

    static Cv load (const double* element) noexcept { return { Ops::load (element), Ops::load (element + 4) }; }

    static void store (double* element, Cv value) noexcept
    {
        Ops::store (element, value.re);
        Ops::store (element + 4, value.im);
    }

    /** Reads an element of the lane array, or (first stage) four input pairs into lane form. */
    template <bool fromPairs>
    static Cv loadInput (const double* element) noexcept
    {
        if constexpr (fromPairs)
        {
            Cv value;
            Ops::loadPairs (element, value.re, value.im);
            return value;
        }
        else
        {
            return load (element);
        }
    }

    //==========================================================================
    /** One radix-4 Stockham stage splitting sub-transforms of `length` points (L = lanePoints).

        Butterfly p, q reads the elements q + s (p + k m), k = 0..3 (m = length / 4, s = L /
        length) and writes q + s (4 p + j), j = 0..3, rotated by w^(j p), w = e^(-2 pi i / length).
    */
    template <bool fromPairs>
    static void radix4Stage (const double* __restrict in, double* __restrict out, int lanePoints, int length,
                             const double* twiddles) noexcept
    {
        const int quarter = length / 4;
        const int stride = lanePoints / length;
        const int inStep = elementSize * stride * quarter;
        const int outStep = elementSize * stride;

        // p = 0 needs no rotation.
        for (int q = 0; q < stride; ++q)
            butterfly4<fromPairs, false> (in + elementSize * q, inStep, out + elementSize * q, outStep, twiddles);

        for (int p = 1; p < quarter; ++p)
            for (int q = 0; q < stride; ++q)
                butterfly4<fromPairs, true> (in + elementSize * (q + stride * p), inStep,
                                             out + elementSize * (q + stride * 4 * p), outStep, twiddles + 6 * p);
    }

    template <bool fromPairs, bool rotate>
    static void butterfly4 (const double* in, int inStep, double* out, int outStep, const double* w) noexcept
    {
        const auto a = loadInput<fromPairs> (in);
        const auto b = loadInput<fromPairs> (in + inStep);
        const auto c = loadInput<fromPairs> (in + 2 * inStep);
        const auto d = loadInput<fromPairs> (in + 3 * inStep);

        const auto aPlusC = add (a, c), aMinusC = sub (a, c);
        const auto bPlusD = add (b, d), bMinusD = sub (b, d);

        const auto y0 = add (aPlusC, bPlusD);
        const auto y1 = subTimesI (aMinusC, bMinusD);
        const auto y2 = sub (aPlusC, bPlusD);
        const auto y3 = addTimesI (aMinusC, bMinusD);

        store (out, y0);

        if constexpr (rotate)
        {
            store (out + outStep, mul (y1, Ops::broadcast (w), Ops::broadcast (w + 1)));
            store (out + 2 * outStep, mul (y2, Ops::broadcast (w + 2), Ops::broadcast (w + 3)));
            store (out + 3 * outStep, mul (y3, Ops::broadcast (w + 4), Ops::broadcast (w + 5)));
        }
        else
        {
            store (out + outStep, y1);
            store (out + 2 * outStep, y2);
            store (out + 3 * outStep, y3);
        }
    }

    /** Runs the radix-4 stages of the four lane transforms of `input` (pairs), so that their
        result ends in `last`. A final radix-2 stage is left to finish(). */
    static void laneTransforms (const Layout& layout, const double* input, double* other, double* last) noexcept
    {
        const int n = radix4Stages (layout);
        const double* source = input;

        for (int stage = 0; stage < n; ++stage)
        {
            auto* target = (n - 1 - stage) % 2 == 0 ? last : other;
            const int length = layout.stageLengths[stage];

            if (stage == 0)
                radix4Stage<true> (source, target, layout.lanePoints, length, layout.stageTwiddles[stage]);
            else
                radix4Stage<false> (source, target, layout.lanePoints, length, layout.stageTwiddles[stage]);

            source = target;
        }
    }

    static int radix4Stages (const Layout& layout) noexcept
    {
        return layout.stageLengths[layout.numStages - 1] == 2 ? layout.numStages - 1 : layout.numStages;
    }

    //==========================================================================
    /** Ends the lane transforms held in `lanes` (with their radix-2 stage, if the plan has one)
        and combines the four lane spectra Y_j into Z[k + L q] = sum_j w^(jk) Y_j[k] (-i)^(jq),
        w = e^(-2 pi i / 4L). Writes (re, im) pairs in natural order, or (toPairs false) 4 L real
        parts followed by 4 L imaginary parts. */
    template <bool toPairs>
    static void finish (const Layout& layout, const double* __restrict lanes, double* __restrict out) noexcept
    {
        const int lanePoints = layout.lanePoints;
        Cv group[4], differences[4];

        if (radix4Stages (layout) == layout.numStages)
        {
            for (int k = 0; k < lanePoints; k += 4)
            {
                for (int e = 0; e < 4; ++e)
                    group[e] = load (lanes + elementSize * (k + e));

                finaliseGroup<toPairs> (group, k, lanePoints, layout.finalTwiddles, out);
            }

            return;
        }

        // The radix-2 stage, two-point transforms of the elements q and q + L / 2, fused in.
        const int half = lanePoints / 2;

        for (int k = 0; k < half; k += 4)
        {
            for (int e = 0; e < 4; ++e)
            {
                const auto a = load (lanes + elementSize * (k + e));
                const auto b = load (lanes + elementSize * (k + half + e));
                group[e] = add (a, b);
                differences[e] = sub (a, b);
            }

            finaliseGroup<toPairs> (group, k, lanePoints, layout.finalTwiddles, out);
            finaliseGroup<toPairs> (differences, k + half, lanePoints, layout.finalTwiddles, out);
        }
    }

    /** The finalisation butterflies of the four k from `k` on, given their lane elements. */
    template <bool toPairs>
    static void finaliseGroup (Cv* elements, int k, int lanePoints, const double* finalTwiddles, double* out) noexcept
    {
        Ops::transposeToSubTransforms (elements[0].re, elements[1].re, elements[2].re, elements[3].re);
        Ops::transposeToSubTransforms (elements[0].im, elements[1].im, elements[2].im, elements[3].im);

        const auto* w = finalTwiddles + 6 * k;
        const auto a = elements[0];
        const auto b = mul (elements[1], Ops::load (w), Ops::load (w + 4));
        const auto c = mul (elements[2], Ops::load (w + 8), Ops::load (w + 12));
        const auto d = mul (elements[3], Ops::load (w + 16), Ops::load (w + 20));

        const auto aPlusC = add (a, c), aMinusC = sub (a, c);
        const auto bPlusD = add (b, d), bMinusD = sub (b, d);

        const Cv z[4] = { add (aPlusC, bPlusD), subTimesI (aMinusC, bMinusD),
                          sub (aPlusC, bPlusD), addTimesI (aMinusC, bMinusD) };

        for (int q = 0; q < 4; ++q)
        {
            const int index = k + lanePoints * q;

            if constexpr (toPairs)
            {
                Ops::storePairs (out + 2 * index, z[q].re, z[q].im);
            }
            else
            {
                Ops::store (out + index, z[q].re);
                Ops::store (out + 4 * lanePoints + index, z[q].im);
            }
        }
    }

    /** Turns Z, the spectrum of z[n] = x[2n] + i x[2n + 1] (M = `halfLength` real parts, then M
        imaginary parts), into the ordered spectrum of x: with S = Z[k] + conj Z[M - k],
        D = Z[k] - conj Z[M - k] and u = -i w^k / 2, w = e^(-2 pi i / 2M),
        X[k] = S / 2 + u D and X[M - k] = conj (S / 2 - u D). Four k = 4g + 1 .. 4g + 4 at a time,
        together with their mirrors M - k, which form an aligned group. */
    static void splitReal (const double* __restrict z, double* __restrict out, int halfLength, const double* twiddles) noexcept
    {
        const double* zRe = z;
        const double* zIm = z + halfLength;
        const auto half = Ops::splat (0.5);

        for (int k = 1; k <= halfLength / 2; k += 4, twiddles += 8)
        {
            const int mirror = halfLength - k - 3;

            const auto aRe = Ops::loadUnaligned (zRe + k), aIm = Ops::loadUnaligned (zIm + k);
            const auto bRe = Ops::reverse (Ops::load (zRe + mirror));
            const auto bImNegated = Ops::reverse (Ops::load (zIm + mirror)); // b = conj Z[M - k]

            const Cv sum { Ops::add (aRe, bRe), Ops::sub (aIm, bImNegated) };
            const Cv difference { Ops::sub (aRe, bRe), Ops::add (aIm, bImNegated) };
            const auto rotated = mul (difference, Ops::load (twiddles), Ops::load (twiddles + 4));

            Ops::storePairsUnaligned (out + 2 * k, Ops::mulAdd (half, sum.re, rotated.re),
                                      Ops::mulAdd (half, sum.im, rotated.im));
            Ops::storePairs (out + 2 * mirror, Ops::reverse (Ops::mulSub (half, sum.re, rotated.re)),
                             Ops::reverse (Ops::negMulAdd (half, sum.im, rotated.im)));
        }

        // DC and Nyquist are both real and share the first slot.
        out[0] = zRe[0] + zIm[0];
        out[1] = zRe[0] - zIm[0];
    }

    //==========================================================================
    static void real (const Layout& layout, const double* input, double* output, double* scratch) noexcept
    {
        laneTransforms (layout, input, scratch, output);
        finish<false> (layout, output, scratch);
        splitReal (scratch, output, 4 * layout.lanePoints, layout.splitTwiddles);
    }

    static void complex (const Layout& layout, const double* input, double* output, double* scratch) noexcept
    {
        laneTransforms (layout, input, output, scratch);
        finish<true> (layout, scratch, output);
    }

    static Kernels kernels() noexcept { return { &real, &complex }; }
};

} // namespace Cqt::FftKernels
