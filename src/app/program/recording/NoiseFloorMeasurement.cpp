#include "app/program/recording/NoiseFloorMeasurement.h"

#include <algorithm>
#include <cstddef>
#include <vector>

void NoiseFloorMeasurement::Begin(int64_t startFrames)
{
    startPosition_ = startFrames;
    sampleCount_ = 0;
    measuring_ = true;
}

// The floor is the level the silence reaches: the average of the levels in
// the loudest tenth of the range between the quietest and the loudest. A
// tick in the silence, or the first note of the next track at its end, is
// no part of it and must not decide it, so levels more than kOutlierDb above
// the level three quarters of the readings stay under are left out first (a
// quarter of the readings at most: more than that is the silence's own
// level). Levels below -100 dB are no signal at all.
int NoiseFloorMeasurement::Average(const int* levels, int n, int* kept, double* spread)
{
    constexpr int kNoSignal = -100;
    constexpr int kOutlierDb = 10;
    std::vector<int> signal;
    for (int i = 0; i < n; ++i)
        if (levels[i] >= kNoSignal)
            signal.push_back(levels[i]);
    *kept = 0;
    *spread = 0;
    if (signal.empty())
        return 0;
    std::vector<int> sorted = signal;
    const auto quarter = sorted.begin() + static_cast<std::ptrdiff_t>((sorted.size() - 1) * 3 / 4);
    std::nth_element(sorted.begin(), quarter, sorted.end());
    const int ceiling = *quarter + kOutlierDb;
    int high = kNoSignal;
    int low = 12;
    for (int level : signal) {
        if (level > ceiling)
            continue;
        high = std::max(high, level);
        low = std::min(low, level);
    }
    const double threshold = high - 0.1 * (high - low);
    auto counts = [&](int level) { return level <= ceiling && level >= threshold; };
    int sum = 0;
    int m = 0;
    for (int level : signal) {
        if (counts(level)) {
            sum += level;
            ++m;
        }
    }
    *kept = m;
    if (m == 0)
        return 0;
    const int average = static_cast<int>(static_cast<float>(sum) / static_cast<float>(m));
    for (int level : signal) {
        if (counts(level)) {
            const double d = level - average;
            *spread += d * d;
        }
    }
    return average;
}

NoiseFloorStep NoiseFloorMeasurement::OnLevels(const LSoundLevelRecord& levels, int64_t frames, uint32_t rate)
{
    NoiseFloorStep step;
    if (levels.count == 0)
        step.current = -127;
    else if (levels.count == 1)
        step.current = levels.levels[0];
    else
        step.current = std::max(levels.levels[0], levels.levels[1]);
    if (!measuring_)
        return step;
    sampleCount_ = std::min(sampleCount_ + 1, kCapacity);
    if (frames - startPosition_ < 2 * static_cast<int64_t>(rate)) {
        buffer_[sampleCount_ - 1] = step.current;
        step.sampling = true;
        return step;
    }
    const int n = std::clamp(sampleCount_ - 1, 1, kCapacity);
    int kept = 0;
    step.floor = Average(buffer_, n, &kept, &step.spread);
    step.finished = true;
    step.noSignal = kept == 0;
    measuring_ = false;
    sampleCount_ = 0;
    return step;
}
