#include "cqt/Fft.h"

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
        const auto angle = -twoPi * double (numerator) / double (denominator);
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

    /** Runs `function` with a 64-byte-aligned stack array of `capacity` doubles. */
    template <int capacity, typename Function>
    void withStackScratch (Function&& function) noexcept
    {
        alignas (bufferAlignment) double scratch[capacity];
        function (scratch);
    }
} // namespace

//==============================================================================
/** A mixed-radix Stockham plan for a complex transform of `points` values; the real kind runs it
    at half length on the even/odd sample pairs and then splits the two interleaved spectra. */
struct Fft::Plan
{
    struct Stage
    {
        int radix;
        int length;          // sub-transform length this stage splits
        int twiddleOffset;   // into twiddles: (radix - 1) factors for each of length / radix butterflies
    };

    Kind kind;
    int points;              // complex transform length: N for the complex kind, N / 2 for the real kind
    std::vector<Stage> stages;
    std::vector<Complex> twiddles;
    std::vector<Complex> splitTwiddles; // real kind: e^(-2 pi i k / N) for k = 0 .. N / 4
    Complex roots[6][5] {};             // roots[r][j] = e^(-2 pi i j / r) for the radices 2 .. 5

    /** Runs one Stockham stage from `in` to `out`; both hold `points` complex values. */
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

    /** Complex transform of `input` into `output`, using `scratch` (both `points` values). */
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
Fft::Fft (Kind kind, int lengthToUse)
{
    if (lengthToUse <= 0 || lengthToUse % 4 != 0)
        return;

    const auto points = kind == Kind::real ? lengthToUse / 2 : lengthToUse;
    const auto radices = factorise (lengthToUse / 4);
    auto product = 1;

    for (const auto radix : radices)
        product *= radix;

    if (product != lengthToUse / 4)
        return;

    auto newPlan = std::make_unique<Plan>();
    newPlan->kind = kind;
    newPlan->points = points;

    for (int r = 2; r <= 5; ++r)
        for (int j = 0; j < r; ++j)
            newPlan->roots[r][j] = rootOfUnity (j, r);

    // The quarter's radices, plus the 4 (complex) or 2 (real) that the quarter leaves out.
    auto stageRadices = radices;
    stageRadices.insert (stageRadices.begin(), kind == Kind::real ? 2 : 4);

    auto subLength = points;

    for (const auto radix : stageRadices)
    {
        newPlan->stages.push_back ({ radix, subLength, int (newPlan->twiddles.size()) });

        for (int p = 0; p < subLength / radix; ++p)
            for (int j = 1; j < radix; ++j)
                newPlan->twiddles.push_back (rootOfUnity (long (j) * p, subLength));

        subLength /= radix;
    }

    if (kind == Kind::real)
        for (int k = 0; k <= points / 2; ++k)
            newPlan->splitTwiddles.push_back (rootOfUnity (k, lengthToUse));

    plan = std::move (newPlan);
    length = lengthToUse;

    if (length > stackThreshold)
        work = AlignedBuffer<double> (size_t (2 * length));
}

Fft::~Fft() = default;

int Fft::getLength() const noexcept { return length; }

void Fft::forward (const double* input, double* output) const noexcept
{
    // The complex stages ping-pong between the output and one scratch area of the output's size.
    auto run = [&] (double* scratch)
    {
        const auto* in = reinterpret_cast<const Complex*> (input);
        auto* out = reinterpret_cast<Complex*> (output);
        plan->transform (in, out, reinterpret_cast<Complex*> (scratch));

        if (plan->kind == Kind::real)
            plan->splitRealSpectrum (out);
    };

    // Two stack sizes, so that the common short lengths keep a small frame.
    const auto scratchSize = plan->kind == Kind::real ? length : 2 * length;

    if (work.data() != nullptr)
        run (work.data());
    else if (scratchSize <= 1024)
        withStackScratch<1024> (run);
    else
        withStackScratch<2 * stackThreshold> (run);
}

} // namespace Cqt
