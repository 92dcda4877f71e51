// Compiled with -mavx2 -mfma; reached only through the processor check in Fft.cpp.

#include "cqt/FftLanePasses.h"

#include <immintrin.h>

namespace Cqt::FftKernels
{

namespace
{
    /** A vector of four doubles is one AVX register; products use fused multiply-add. */
    struct Avx2Ops
    {
        using V = __m256d;

        // Faults unless p lies on a 32-byte boundary, so buffers and twiddle tables must be
        // aligned for it.
        static V load (const double* p) noexcept { return _mm256_load_pd (p); }
        // splitReal reads from k = 1, 5, 9 and so on, one double past a 32-byte boundary, where
        // load would fault.
        static V loadUnaligned (const double* p) noexcept { return _mm256_loadu_pd (p); }
        static void store (double* p, V v) noexcept { _mm256_store_pd (p, v); }
        static V broadcast (const double* p) noexcept { return _mm256_broadcast_sd (p); }
        static V splat (double value) noexcept { return _mm256_set1_pd (value); }

        static V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
        static V sub (V a, V b) noexcept { return _mm256_sub_pd (a, b); }
        static V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }
        // The fused form rounds once, so results can differ in the last bits from a separate
        // multiply and add.
        static V mulAdd (V a, V b, V c) noexcept { return _mm256_fmadd_pd (a, b, c); }
        static V mulSub (V a, V b, V c) noexcept { return _mm256_fmsub_pd (a, b, c); }
        static V negMulAdd (V a, V b, V c) noexcept { return _mm256_fnmadd_pd (a, b, c); }
        // Selector 0x1b reads, from its lowest bit pair up, 3, 2, 1, 0.
        static V reverse (V v) noexcept { return _mm256_permute4x64_pd (v, 0x1b); }

        /** Within-half unpacking puts the points 0, 2, 1, 3 into the lane slots 0 .. 3. */
        static void loadPairs (const double* p, V& re, V& im) noexcept
        {
            const auto a = _mm256_load_pd (p), b = _mm256_load_pd (p + 4);
            re = _mm256_unpacklo_pd (a, b);
            im = _mm256_unpackhi_pd (a, b);
        }

        /** A 4 x 4 transpose whose columns 1 and 2 swap back loadPairs' slot order. */
        static void transposeToSubTransforms (V& r0, V& r1, V& r2, V& r3) noexcept
        {
            const auto t0 = _mm256_unpacklo_pd (r0, r1), t1 = _mm256_unpackhi_pd (r0, r1);
            const auto t2 = _mm256_unpacklo_pd (r2, r3), t3 = _mm256_unpackhi_pd (r2, r3);
            // The lower halves of t0 and t2 give slot 0 of the four rows; their upper halves give
            // slot 2, which holds point 1 and so goes to r1.
            r0 = _mm256_permute2f128_pd (t0, t2, 0x20);
            r1 = _mm256_permute2f128_pd (t0, t2, 0x31);
            r2 = _mm256_permute2f128_pd (t1, t3, 0x20);
            r3 = _mm256_permute2f128_pd (t1, t3, 0x31);
        }

        static void storePairs (double* p, V re, V im) noexcept
        {
            // Unpacking stays within 128-bit halves, so low holds points 0 and 2, high points 1
            // and 3. Selector 0x20 then joins the lower halves into points 0, 1 and 0x31 the upper
            // ones into 2, 3.
            const auto low = _mm256_unpacklo_pd (re, im), high = _mm256_unpackhi_pd (re, im);
            _mm256_store_pd (p, _mm256_permute2f128_pd (low, high, 0x20));
            _mm256_store_pd (p + 4, _mm256_permute2f128_pd (low, high, 0x31));
        }

        // splitReal writes from pair k = 1, 5 and so on, 16 bytes past a 32-byte boundary.
        static void storePairsUnaligned (double* p, V re, V im) noexcept
        {
            const auto low = _mm256_unpacklo_pd (re, im), high = _mm256_unpackhi_pd (re, im);
            _mm256_storeu_pd (p, _mm256_permute2f128_pd (low, high, 0x20));
            _mm256_storeu_pd (p + 4, _mm256_permute2f128_pd (low, high, 0x31));
        }
    };
} // namespace

Kernels avx2Kernels() noexcept { return LanePasses<Avx2Ops>::kernels(); }

} // namespace Cqt::FftKernels
