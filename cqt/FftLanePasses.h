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

    /** The last stage when L is not a power of 4: two-point transforms, no rotation. */
    static void radix2Stage (const double* __restrict in, double* __restrict out, int lanePoints) noexcept
    {
        const int half = lanePoints / 2;

        for (int q = 0; q < half; ++q)
        {
            const auto a = load (in + elementSize * q);
            const auto b = load (in + elementSize * (q + half));
            store (out + elementSize * q, add (a, b));
            store (out + elementSize * (q + half), sub (a, b));
        }
    }

    /** Runs the four lane transforms of `input` (pairs) so that the result ends in `last`. */
    static void laneTransforms (const Layout& layout, const double* input, double* other, double* last) noexcept
    {
        const int n = layout.numStages;
        const double* source = input;

        for (int stage = 0; stage < n; ++stage)
        {
            auto* target = (n - 1 - stage) % 2 == 0 ? last : other;
            const int length = layout.stageLengths[stage];

            if (stage == 0)
                radix4Stage<true> (source, target, layout.lanePoints, length, layout.stageTwiddles[stage]);
            else if (length == 2)
                radix2Stage (source, target, layout.lanePoints);
            else
                radix4Stage<false> (source, target, layout.lanePoints, length, layout.stageTwiddles[stage]);

            source = target;
        }
    }

    //==========================================================================
    /** Combines the four lane spectra Y_j into Z[k + L q] = sum_j w^(jk) Y_j[k] (-i)^(jq),
        w = e^(-2 pi i / 4L), four consecutive k at a time. Writes (re, im) pairs in natural
        order, or (toPairs false) 4 L real parts followed by 4 L imaginary parts. */
    template <bool toPairs>
    static void finalise (const double* __restrict in, double* __restrict out, int lanePoints, const double* twiddles) noexcept
    {
        const int points = 4 * lanePoints;

        for (int k = 0; k < lanePoints; k += 4, twiddles += 24)
        {
            const double* e = in + elementSize * k;
            V r0 = Ops::load (e), r1 = Ops::load (e + 8), r2 = Ops::load (e + 16), r3 = Ops::load (e + 24);
            V i0 = Ops::load (e + 4), i1 = Ops::load (e + 12), i2 = Ops::load (e + 20), i3 = Ops::load (e + 28);
            Ops::transposeToSubTransforms (r0, r1, r2, r3);
            Ops::transposeToSubTransforms (i0, i1, i2, i3);

            const Cv a { r0, i0 };
            const auto b = mul ({ r1, i1 }, Ops::load (twiddles), Ops::load (twiddles + 4));
            const auto c = mul ({ r2, i2 }, Ops::load (twiddles + 8), Ops::load (twiddles + 12));
            const auto d = mul ({ r3, i3 }, Ops::load (twiddles + 16), Ops::load (twiddles + 20));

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
                    Ops::store (out + points + index, z[q].im);
                }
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
        finalise<false> (output, scratch, layout.lanePoints, layout.finalTwiddles);
        splitReal (scratch, output, 4 * layout.lanePoints, layout.splitTwiddles);
    }

    static void complex (const Layout& layout, const double* input, double* output, double* scratch) noexcept
    {
        laneTransforms (layout, input, output, scratch);
        finalise<true> (scratch, output, layout.lanePoints, layout.finalTwiddles);
    }

    static Kernels kernels() noexcept { return { &real, &complex }; }
};

} // namespace Cqt::FftKernels
