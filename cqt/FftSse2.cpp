/*
 * Supplies the four-double vector operations on SSE2 register pairs and instantiates the shared
 * FFT passes with them. In a transform, loadPairs separates the input into real and imaginary
 * lanes for the first stage, the arithmetic runs the butterflies, and the transpose turns lanes
 * into consecutive points before the results are stored. The slot order chosen in loadPairs and
 * the transpose must agree, or the sub-spectra would get the wrong twiddles.
 */
#include "cqt/FftLanePasses.h"

#include <emmintrin.h>

namespace Cqt::FftKernels
{

namespace
{
    /** The x86-64 baseline: a vector of four doubles is a pair of SSE2 registers. */
    struct Sse2Ops
    {
        // Lanes 0 and 1 sit in low, 2 and 3 in high.
        struct V
        {
            __m128d low, high;
        };

        static V load (const double* p) noexcept { return { _mm_load_pd (p), _mm_load_pd (p + 2) }; }
        // splitReal starts at k = 1, 8 bytes off a 16-byte boundary, so even these half-width
        // loads must be unaligned.
        static V loadUnaligned (const double* p) noexcept { return { _mm_loadu_pd (p), _mm_loadu_pd (p + 2) }; }

        static void store (double* p, V v) noexcept
        {
            _mm_store_pd (p, v.low);
            _mm_store_pd (p + 2, v.high);
        }

        static V broadcast (const double* p) noexcept
        {
            // One twiddle part serves all four lanes, since the sub-transforms run the same
            // butterfly in step.
            const auto value = _mm_load1_pd (p);
            return { value, value };
        }

        static V splat (double value) noexcept { return { _mm_set1_pd (value), _mm_set1_pd (value) }; }

        static V add (V a, V b) noexcept { return { _mm_add_pd (a.low, b.low), _mm_add_pd (a.high, b.high) }; }
        static V sub (V a, V b) noexcept { return { _mm_sub_pd (a.low, b.low), _mm_sub_pd (a.high, b.high) }; }
        static V mul (V a, V b) noexcept { return { _mm_mul_pd (a.low, b.low), _mm_mul_pd (a.high, b.high) }; }
        // Without a fused instruction the product is rounded before the sum.
        static V mulAdd (V a, V b, V c) noexcept { return add (mul (a, b), c); }
        static V mulSub (V a, V b, V c) noexcept { return sub (mul (a, b), c); }
        static V negMulAdd (V a, V b, V c) noexcept { return sub (c, mul (a, b)); }

        static V reverse (V v) noexcept
        {
            // The halves trade places and each swaps its two lanes: 0 1 | 2 3 becomes 3 2 | 1 0.
            return { _mm_shuffle_pd (v.high, v.high, 1), _mm_shuffle_pd (v.low, v.low, 1) };
        }

        /** Lane slots in natural order. */
        static void loadPairs (const double* p, V& re, V& im) noexcept
        {
            const auto c0 = _mm_load_pd (p), c1 = _mm_load_pd (p + 2);
            const auto c2 = _mm_load_pd (p + 4), c3 = _mm_load_pd (p + 6);
            re = { _mm_unpacklo_pd (c0, c1), _mm_unpacklo_pd (c2, c3) };
            im = { _mm_unpackhi_pd (c0, c1), _mm_unpackhi_pd (c2, c3) };
        }

        static void transposeToSubTransforms (V& r0, V& r1, V& r2, V& r3) noexcept
        {
            // Column j goes straight to rj because the slots are already in natural order. The
            // temporaries are needed as r0 to r3 are both input and output.
            const V c0 { _mm_unpacklo_pd (r0.low, r1.low), _mm_unpacklo_pd (r2.low, r3.low) };
            const V c1 { _mm_unpackhi_pd (r0.low, r1.low), _mm_unpackhi_pd (r2.low, r3.low) };
            const V c2 { _mm_unpacklo_pd (r0.high, r1.high), _mm_unpacklo_pd (r2.high, r3.high) };
            const V c3 { _mm_unpackhi_pd (r0.high, r1.high), _mm_unpackhi_pd (r2.high, r3.high) };
            r0 = c0;
            r1 = c1;
            r2 = c2;
            r3 = c3;
        }

        static void storePairs (double* p, V re, V im) noexcept
        {
            _mm_store_pd (p, _mm_unpacklo_pd (re.low, im.low));
            _mm_store_pd (p + 2, _mm_unpackhi_pd (re.low, im.low));
            _mm_store_pd (p + 4, _mm_unpacklo_pd (re.high, im.high));
            _mm_store_pd (p + 6, _mm_unpackhi_pd (re.high, im.high));
        }

        static void storePairsUnaligned (double* p, V re, V im) noexcept
        {
            // Pairs stay 16-byte aligned whatever the pair index, so aligned stores are right here.
            storePairs (p, re, im);
        }
    };
} // namespace

// Sse2Ops is local to this file, so this instantiation cannot be merged with one compiled under
// other flags.
Kernels sse2Kernels() noexcept { return LanePasses<Sse2Ops>::kernels(); }

} // namespace Cqt::FftKernels
