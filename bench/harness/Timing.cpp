/*
 * Medians of timed rounds. alternate warms each measure once, then runs all of them in a rotating
 * order and hands each measure's times to median, which sorts its own copy and takes the middle
 * value, or the mean of the two middle values.
 */
#include "harness/Timing.h"

#include <algorithm>

namespace bench {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> alternate(int rounds, const std::vector<std::function<double(int)>> &measures)
{
    for (const auto &measure : measures)
        measure(-1);
    std::vector<std::vector<double>> values(measures.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < measures.size(); ++i) {
            // With three measures, round 0 runs them as 0, 1, 2, round 1 as 1, 2, 0, and round 2
            // as 2, 0, 1.
            const size_t which = (i + size_t(round)) % measures.size();
            values[which].push_back(measures[which](round));
        }
    std::vector<double> medians;
    for (const auto &v : values)
        medians.push_back(median(v));
    return medians;
}

} // namespace bench
