/*
 * Supplies the baseline arithmetic for the shared group-product template and picks, at run time,
 * the instantiation a caller gets. select turns a requested path into a plain function pointer
 * after isAvailable has confirmed it, so the processor check is made at selection and not in every
 * product call.
 */
#include "cqt/KernelProductPasses.h"

#include "cqt/ProcessorFeatures.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace Cqt::KernelProducts
{

namespace
{
#if defined(__SSE2__) || defined(_M_X64)
    /** The x86-64 baseline: two complex values are a pair of SSE2 registers, one value each. */
    struct BaselineOps
    {
        struct V
        {
            __m128d a, b;
        };

        static V zero() noexcept { return { _mm_setzero_pd(), _mm_setzero_pd() }; }
        static V load (const double* p) noexcept { return { _mm_load_pd (p), _mm_load_pd (p + 2) }; }
        // The two addresses are independent because each bin of a pair starts at its own first
        // slot.
        static V loadSlots (const double* a, const double* b) noexcept { return { _mm_load_pd (a), _mm_load_pd (b) }; }

        static void storeSlots (double* a, double* b, V v) noexcept
        {
            _mm_store_pd (a, v.a);
            _mm_store_pd (b, v.b);
        }

        // Mask 1 puts the high double first, so (3, 4) becomes (4, 3).
        static V swapParts (V v) noexcept { return { _mm_shuffle_pd (v.a, v.a, 1), _mm_shuffle_pd (v.b, v.b, 1) }; }
        static V add (V x, V y) noexcept { return { _mm_add_pd (x.a, y.a), _mm_add_pd (x.b, y.b) }; }
        static V mul (V x, V y) noexcept { return { _mm_mul_pd (x.a, y.a), _mm_mul_pd (x.b, y.b) }; }
        // Product and sum are separate steps, so the last bits can differ from the fused AVX2
        // path.
        static V mulAdd (V x, V y, V z) noexcept { return add (mul (x, y), z); }
    };
#else
    /** Portable scalar code: two complex values are four doubles. */
    struct BaselineOps
    {
        struct V
        {
            double d[4];
        };

        static V zero() noexcept { return {}; }
        static V load (const double* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
        static V loadSlots (const double* a, const double* b) noexcept { return { { a[0], a[1], b[0], b[1] } }; }

        static void storeSlots (double* a, double* b, V v) noexcept
        {
            a[0] = v.d[0];
            a[1] = v.d[1];
            b[0] = v.d[2];
            b[1] = v.d[3];
        }

        static V swapParts (V v) noexcept { return { { v.d[1], v.d[0], v.d[3], v.d[2] } }; }
        static V add (V x, V y) noexcept { return { { x.d[0] + y.d[0], x.d[1] + y.d[1], x.d[2] + y.d[2], x.d[3] + y.d[3] } }; }
        static V mul (V x, V y) noexcept { return { { x.d[0] * y.d[0], x.d[1] * y.d[1], x.d[2] * y.d[2], x.d[3] * y.d[3] } }; }
        static V mulAdd (V x, V y, V z) noexcept { return add (mul (x, y), z); }
    };
#endif

#if defined(__x86_64__)
    // Keep this condition the same as the one around the avx2Multiply call in select; if only this
    // one held, a request for avx2 could return the baseline.
    constexpr bool hasAvx2Code = true;
#else
    constexpr bool hasAvx2Code = false;
#endif
} // namespace

bool isAvailable (Path path) noexcept
{
    switch (path)
    {
        case Path::automatic:
        case Path::baseline:
            return true;
        case Path::avx2:
            return hasAvx2Code && processorHasAvx2AndFma();
    }

    // Reached only by a value that is none of the enumerators.
    return false;
}

Multiply select (Path path) noexcept
{
    // Resolved first, since automatic itself counts as available and would otherwise end at the
    // baseline even with AVX2 present.
    if (path == Path::automatic)
        path = isAvailable (Path::avx2) ? Path::avx2 : Path::baseline;

    // An explicit avx2 request gets null here, not a silent fallback; OctaveTransform's
    // constructor tests isAvailable and substitutes the baseline itself.
    if (! isAvailable (path))
        return nullptr;

#if defined(__x86_64__)
    if (path == Path::avx2)
        return avx2Multiply();
#endif

    return baselineMultiply();
}

Multiply baselineMultiply() noexcept { return Passes<BaselineOps>::multiply; }

} // namespace Cqt::KernelProducts
