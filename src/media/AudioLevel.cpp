#include "media/AudioLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kel {

TAudioLevelMeter::TAudioLevelMeter(size_t spectrum) : spectrum_(std::max<size_t>(spectrum, 1)) { MakeTable(); }

void TAudioLevelMeter::SetSpectrumLength(size_t n)
{
    std::lock_guard g(lock_);
    spectrum_ = std::max<size_t>(n, 1);
    MakeTable();
    fed_ = false;
}

void TAudioLevelMeter::MakeTable()
{
    const size_t n = spectrum_;
    cos_.resize(n);
    sin_.resize(n);
    for (size_t m = 0; m < n; ++m) {
        const double a = 2 * M_PI * double(m) / double(n);
        cos_[m] = std::cos(a);
        sin_[m] = std::sin(a);
    }
}

void TAudioLevelMeter::Feed(std::span<const int16_t> samples)
{
    std::lock_guard g(lock_);
    const size_t n = spectrum_;
    magnitudes_.assign(n, 0);
    // A plain DFT of the first n samples (missing samples count as zero)
    // on the table of angles: n is 32 or 128. Each magnitude is the
    // amplitude of its bin in sample units. The samples are real, so bin
    // n - k has the magnitude of bin k: only the lower half is worked out.
    const size_t have = std::min(n, samples.size());
    for (size_t k = 0; n != 0 && k <= n / 2; ++k) {
        double re = 0, im = 0;
        size_t m = 0; // (k * i) mod n
        for (size_t i = 0; i < have; ++i) {
            re += samples[i] * cos_[m];
            im -= samples[i] * sin_[m];
            m += k;
            if (m >= n) m -= n;
        }
        double mag = std::sqrt(re * re + im * im) / double(n) * (k == 0 ? 1.0 : 2.0);
        magnitudes_[k] = static_cast<uint16_t>(std::min(mag, 65535.0));
        if (k != 0 && k != n - k) magnitudes_[n - k] = magnitudes_[k];
    }
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    peak_ = peak * 100 / 32768;
    fed_ = true;
}

bool TAudioLevelMeter::TryLevel(int& level) const
{
    std::unique_lock g(lock_, std::try_to_lock);
    if (!g.owns_lock() || !fed_) return false;
    int top = 0;
    for (size_t k = 0; k < std::min<size_t>(32, magnitudes_.size()); ++k) top = std::max(top, int(magnitudes_[k]));
    level = top * 100 / 15000;
    return true;
}

bool TAudioLevelMeter::TryPeak(int& percent) const
{
    std::unique_lock g(lock_, std::try_to_lock);
    if (!g.owns_lock() || !fed_) return false;
    percent = peak_;
    return true;
}

std::vector<uint16_t> TAudioLevelMeter::Magnitudes() const
{
    std::lock_guard g(lock_);
    return magnitudes_;
}

} // namespace kel
