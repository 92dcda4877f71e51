#include "cqt/Fft.h"

#include "cqt/FftKernels.h"
#include "cqt/ProcessorFeatures.h"

#include <cmath>
#include <vector>

namespace Cqt
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    struct Complex
    {
        double re, im;
    };

    inline Complex operator+ (Complex a, Complex b) noexcept { return { a.re + b.re, a.im + b.im }; }
    inline Complex operator- (Complex a, Complex b) noexcept { return { a.re - b.re, a.im - b.im }; }
    inline Complex operator* (Complex a, Complex b) noexcept { return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re }; }
    inline Complex conj (Complex a) noexcept { return { a.re, -a.im }; }

    /** e^(-2 pi i numerator / denominator). */
    Complex rootOfUnity (long numerator, long denominator)
    {
        const auto angle = -twoPi * double (numerator % denominator) / double (denominator);
        return { std::cos (angle), std::sin (angle) };
    }

    /** Splits `n` into the radices 4, 2, 3 and 5 for as long as they divide it; the product of
        the result falls short of `n` when another prime divides it. */
    std::vector<int> factorise (int n)
    {
        std::vector<int> radices;

        for (const int radix : { 4, 2, 3, 5 })
            while (n % radix == 0)
            {
                radices.push_back (radix);
                n /= radix;
            }

        return radices;
    }

#if defined(__x86_64__)
    constexpr bool hasVectorKernels = true;
#else
    constexpr bool hasVectorKernels = false;
#endif

    bool isPowerOfTwo (int n)
    {
        return n > 0 && (n & (n - 1)) == 0;
    }

    /** Runs `function` with a 64-byte-aligned stack array of `capacity` doubles. */
    template <int capacity, typename Function>
    void withStackScratch (Function&& function) noexcept
    {
        alignas (bufferAlignment) double scratch[capacity];
        function (scratch);
    }

    //==============================================================================
    /** Scalar mixed-radix Stockham transform of `points` complex values; the real kind runs it at
        half length on the pairs (x[2n], x[2n + 1]) and then splits the two interleaved spectra. */
    class GenericTransform
    {
    public:
        /** Plans stages for `quarterRadices` (the radices of length / 4), plus the 4 (complex)
            or 2 (real) that the quarter leaves out of the transform. */
        GenericTransform (Fft::Kind kindToUse, int length, const std::vector<int>& quarterRadices)
            : kind (kindToUse)
            , points (kind == Fft::Kind::real ? length / 2 : length)
        {
            for (int r = 2; r <= 5; ++r)
                for (int j = 0; j < r; ++j)
                    roots[r][j] = rootOfUnity (j, r);

            auto radices = quarterRadices;
            radices.insert (radices.begin(), kind == Fft::Kind::real ? 2 : 4);

            auto subLength = points;

            for (const auto radix : radices)
            {
                stages.push_back ({ radix, subLength, int (twiddles.size()) });

                for (int p = 0; p < subLength / radix; ++p)
                    for (int j = 1; j < radix; ++j)
                        twiddles.push_back (rootOfUnity (long (j) * p, subLength));

                subLength /= radix;
            }

            if (kind == Fft::Kind::real)
                for (int k = 0; k <= points / 2; ++k)
                    splitTwiddles.push_back (rootOfUnity (k, length));
        }

        /** Input and output as Fft::forward; `scratch` holds as many doubles as the output. */
        void run (const double* input, double* output, double* scratch) const noexcept
        {
            auto* out = reinterpret_cast<Complex*> (output);
            transform (reinterpret_cast<const Complex*> (input), out, reinterpret_cast<Complex*> (scratch));

            if (kind == Fft::Kind::real)
                splitRealSpectrum (out);
        }

    private:
        struct Stage
        {
            int radix;
            int length;        // sub-transform length this stage splits
            int twiddleOffset; // into twiddles: (radix - 1) factors for each of length / radix butterflies
        };

        Fft::Kind kind;
        int points; // complex transform length: N for the complex kind, N / 2 for the real kind
        std::vector<Stage> stages;
        std::vector<Complex> twiddles;
        std::vector<Complex> splitTwiddles; // real kind: e^(-2 pi i k / N) for k = 0 .. N / 4
        Complex roots[6][5] {};             // roots[r][j] = e^(-2 pi i j / r) for the radices 2 .. 5

        /** One Stockham stage from `in` to `out`, both of `points` values: butterfly p, q reads
            q + s (p + k m), k < r (m = length / r, s = points / length), and writes q + s (r p + j),
            rotated by e^(-2 pi i j p / length). */
        void runStage (const Stage& stage, const Complex* in, Complex* out) const noexcept
        {
            const auto radix = stage.radix;
            const auto butterflies = stage.length / radix;
            const auto stride = points / stage.length;
            const auto* w = twiddles.data() + stage.twiddleOffset;
            const auto* root = roots[radix];

            for (int p = 0; p < butterflies; ++p, w += radix - 1)
                for (int q = 0; q < stride; ++q)
                {
                    Complex a[5];

                    for (int k = 0; k < radix; ++k)
                        a[k] = in[q + stride * (p + k * butterflies)];

                    for (int j = 0; j < radix; ++j)
                    {
                        auto sum = a[0];

                        for (int k = 1; k < radix; ++k)
                            sum = sum + a[k] * root[(j * k) % radix];

                        out[q + stride * (radix * p + j)] = j == 0 ? sum : sum * w[j - 1];
                    }
                }
        }

        void transform (const Complex* input, Complex* output, Complex* scratch) const noexcept
        {
            // Ping-pong so that the last stage writes into output.
            const auto numStages = int (stages.size());
            auto* target = numStages % 2 == 1 ? output : scratch;
            const auto* source = input;

            for (const auto& stage : stages)
            {
                runStage (stage, source, target);
                source = target;
                target = target == output ? scratch : output;
            }
        }

        /** Turns the spectrum Z of z[n] = x[2n] + i x[2n + 1], held in `data`, into the ordered real
            spectrum in place. */
        void splitRealSpectrum (Complex* data) const noexcept
        {
            const auto z0 = data[0];
            data[0] = { z0.re + z0.im, z0.re - z0.im }; // DC and Nyquist are both real

            for (int k = 1; k <= points / 2; ++k)
            {
                const auto a = data[k];
                const auto b = conj (data[points - k]);
                const Complex even { 0.5 * (a.re + b.re), 0.5 * (a.im + b.im) };
                const Complex odd { 0.5 * (a.im - b.im), -0.5 * (a.re - b.re) }; // (a - b) / 2i
                const auto rotated = splitTwiddles[size_t (k)] * odd;

                data[points - k] = conj (even - rotated);
                data[k] = even + rotated;
            }
        }
    };

    //==============================================================================
    /** The vector kernels' plan: the four-lane layout and its twiddles (see FftKernels.h). */
    class VectorTransform
    {
    public:
        VectorTransform (Fft::Kind kind, int length, const FftKernels::Kernels& kernels)
            : transform (kind == Fft::Kind::real ? kernels.real : kernels.complex)
        {
            const int points = kind == Fft::Kind::real ? length / 2 : length;
            const int lanePoints = points / 4;

            layout.lanePoints = lanePoints;

            for (int subLength = lanePoints; subLength >= 2; subLength /= 4)
                layout.stageLengths[layout.numStages++] = subLength;

            // Final and split twiddles first, where their vector loads stay aligned.
            const int finalSize = 6 * lanePoints;
            const int splitSize = kind == Fft::Kind::real ? points : 0;
            int stageSize = 0;

            for (int stage = 0; stage < layout.numStages; ++stage)
                stageSize += 6 * (layout.stageLengths[stage] / 4);

            twiddles = AlignedBuffer<double> (size_t (finalSize + splitSize + stageSize));
            auto* next = twiddles.data();
            layout.finalTwiddles = next;
            fillFinalTwiddles (next, lanePoints);
            next += finalSize;

            if (kind == Fft::Kind::real)
            {
                layout.splitTwiddles = next;
                fillSplitTwiddles (next, points);
                next += splitSize;
            }

            for (int stage = 0; stage < layout.numStages; ++stage)
            {
                const int subLength = layout.stageLengths[stage];
                layout.stageTwiddles[stage] = next;

                for (int p = 0; p < subLength / 4; ++p)
                    for (int j = 1; j <= 3; ++j)
                    {
                        const auto w = rootOfUnity (long (j) * p, subLength);
                        *next++ = w.re;
                        *next++ = w.im;
                    }
            }
        }

        void run (const double* input, double* output, double* scratch) const noexcept
        {
            transform (layout, input, output, scratch);
        }

    private:
        FftKernels::Transform transform;
        FftKernels::Layout layout {};
        AlignedBuffer<double> twiddles;

        /** Per group of four k: re then im of w^(jk), j = 1, 2, 3, w = e^(-2 pi i / 4L). */
        static void fillFinalTwiddles (double* out, int lanePoints)
        {
            for (int k = 0; k < lanePoints; k += 4)
                for (int j = 1; j <= 3; ++j, out += 8)
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        const auto w = rootOfUnity (long (j) * (k + lane), 4 * lanePoints);
                        out[lane] = w.re;
                        out[4 + lane] = w.im;
                    }
        }

        /** Per group k = 4g + 1 .. 4g + 4: re then im of -i w^k / 2, w = e^(-2 pi i / 2M). */
        static void fillSplitTwiddles (double* out, int points)
        {
            for (int k = 1; k <= points / 2; k += 4, out += 8)
                for (int lane = 0; lane < 4; ++lane)
                {
                    const auto w = rootOfUnity (k + lane, 2 * points);
                    out[lane] = 0.5 * w.im;
                    out[4 + lane] = -0.5 * w.re;
                }
        }
    };

    FftKernels::Kernels vectorKernels ([[maybe_unused]] Fft::Path path)
    {
#if defined(__x86_64__)
        return path == Fft::Path::avx2 ? FftKernels::avx2Kernels() : FftKernels::sse2Kernels();
#else
        return {}; // unreachable: isAvailable rules the vector paths out
#endif
    }
} // namespace

//==============================================================================
struct Fft::Plan
{
    int scratchSize;                           // doubles, as many as the output holds
    std::unique_ptr<GenericTransform> generic; // exactly one of these two is present
    std::unique_ptr<VectorTransform> vector;
};

Fft::Fft (Kind kind, int lengthToUse)
    : Fft (kind, lengthToUse, Path::automatic)
{
}

Fft::Fft (Kind kind, int lengthToUse, Path path)
{
    if (lengthToUse <= 0 || lengthToUse % 4 != 0)
        return;

    const auto radices = factorise (lengthToUse / 4);
    auto product = 1;

    for (const auto radix : radices)
        product *= radix;

    if (product != lengthToUse / 4)
        return;

    const auto vectorLength = isPowerOfTwo (lengthToUse) && lengthToUse >= 32;

    if (path == Path::automatic)
        path = ! vectorLength || ! isAvailable (Path::sse2) ? Path::generic
               : isAvailable (Path::avx2)                   ? Path::avx2
                                                            : Path::sse2;

    if (! isAvailable (path) || (path != Path::generic && ! vectorLength))
        return;

    auto newPlan = std::make_unique<Plan>();
    newPlan->scratchSize = kind == Kind::real ? lengthToUse : 2 * lengthToUse;

    if (path == Path::generic)
        newPlan->generic = std::make_unique<GenericTransform> (kind, lengthToUse, radices);
    else
        newPlan->vector = std::make_unique<VectorTransform> (kind, lengthToUse, vectorKernels (path));

    plan = std::move (newPlan);
    length = lengthToUse;

    if (length > stackThreshold)
        work = AlignedBuffer<double> (size_t (plan->scratchSize));
}

Fft::~Fft() = default;

int Fft::getLength() const noexcept { return length; }

bool Fft::isAvailable (Path path) noexcept
{
    switch (path)
    {
        case Path::automatic:
        case Path::generic:
            return true;
        case Path::sse2:
            return hasVectorKernels;
        case Path::avx2:
            return hasVectorKernels && processorHasAvx2AndFma();
    }

    return false;
}

void Fft::forward (const double* input, double* output) const noexcept
{
    // Both paths need one scratch area of the output's size.
    auto run = [&] (double* scratch)
    {
        if (plan->vector != nullptr)
            plan->vector->run (input, output, scratch);
        else
            plan->generic->run (input, output, scratch);
    };

    // Two stack sizes, so that the common short lengths keep a small frame.
    if (work.data() != nullptr)
        run (work.data());
    else if (plan->scratchSize <= 1024)
        withStackScratch<1024> (run);
    else
        withStackScratch<2 * stackThreshold> (run);
}

} // namespace Cqt
