// A separable inverse DCT: eight-point transforms of the rows and then the columns with
// single-precision basis values, which stays well inside the IEEE 1180 error bounds.
#include <mpeg1/idct.h>

#include <algorithm>
#include <cmath>

namespace mpeg1 {

namespace {

struct Basis
{
    // c[x][u] = C(u) / 2 * cos((2x + 1) u pi / 16)
    float c[8][8];
    double d[8][8];
    Basis()
    {
        const double pi = std::acos(-1.0);
        for (int x = 0; x < 8; ++x) {
            for (int u = 0; u < 8; ++u) {
                const double scale = u == 0 ? std::sqrt(0.5) : 1.0;
                d[x][u] = scale / 2.0 * std::cos((2 * x + 1) * u * pi / 16.0);
                c[x][u] = float(d[x][u]);
            }
        }
    }
};

const Basis& TheBasis()
{
    static const Basis basis;
    return basis;
}

int16_t Clamp(long value)
{
    return int16_t(std::clamp<long>(value, -256, 255));
}

// Halves away from zero, as lround does, without the library call.
long Round(float value)
{
    return long(value + (value >= 0 ? 0.5f : -0.5f));
}

// One eight-point inverse transform: the even and odd coefficients give the sums whose total
// and difference are the samples x and 7 - x.
template <typename In>
void Transform8(const Basis& basis, const In* in, int inStep, float* out, int outStep)
{
    float even[4] = {}, odd[4] = {};
    for (int x = 0; x < 4; ++x) {
        for (int u = 0; u < 8; u += 2)
            even[x] += basis.c[x][u] * float(in[u * inStep]);
        for (int u = 1; u < 8; u += 2)
            odd[x] += basis.c[x][u] * float(in[u * inStep]);
    }
    for (int x = 0; x < 4; ++x) {
        out[x * outStep] = even[x] + odd[x];
        out[(7 - x) * outStep] = even[x] - odd[x];
    }
}

} // namespace

void InverseDct(int16_t block[64])
{
    // A block with only its DC coefficient is flat.
    bool acZero = true;
    for (int i = 1; i < 64 && acZero; ++i)
        acZero = block[i] == 0;
    if (acZero) {
        const int16_t value = Clamp(std::lround(block[0] / 8.0));
        std::fill(block, block + 64, value);
        return;
    }
    const Basis& basis = TheBasis();
    float rows[64];
    for (int y = 0; y < 8; ++y)
        Transform8(basis, block + y * 8, 1, rows + y * 8, 1);
    float columns[64];
    for (int x = 0; x < 8; ++x)
        Transform8(basis, rows + x, 8, columns + x, 8);
    for (int i = 0; i < 64; ++i)
        block[i] = Clamp(Round(columns[i]));
}

void ReferenceInverseDct(const int16_t in[64], int16_t out[64])
{
    const Basis& basis = TheBasis();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v) {
                for (int u = 0; u < 8; ++u)
                    sum += basis.d[x][u] * basis.d[y][v] * double(in[v * 8 + u]);
            }
            out[y * 8 + x] = Clamp(std::lround(sum));
        }
    }
}

} // namespace mpeg1
