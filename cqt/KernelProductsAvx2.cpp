// Compiled with -mavx2 -mfma; reached only through the processor check in KernelProducts.cpp.

#include "cqt/KernelProductPasses.h"

#include <immintrin.h>

namespace Cqt::KernelProducts
{

namespace
{
    /** Two complex values are one AVX register; the second half of each product is fused. */
    struct Avx2Ops
    {
        using V = __m256d;

        static V zero() noexcept { return _mm256_setzero_pd(); }
        static V load (const double* p) noexcept { return _mm256_load_pd (p); }
        static V loadSlots (const double* a, const double* b) noexcept { return _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (a)), _mm_load_pd (b), 1); }

        static void storeSlots (double* a, double* b, V v) noexcept
        {
            _mm_store_pd (a, _mm256_castpd256_pd128 (v));
            _mm_store_pd (b, _mm256_extractf128_pd (v, 1));
        }

        static V swapParts (V v) noexcept { return _mm256_permute_pd (v, 0x5); }
        static V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
        static V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }
        static V mulAdd (V a, V b, V c) noexcept { return _mm256_fmadd_pd (a, b, c); }
    };
} // namespace

Multiply avx2Multiply() noexcept { return Passes<Avx2Ops>::multiply; }

} // namespace Cqt::KernelProducts
