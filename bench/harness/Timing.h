#pragma once
// The clock, and rounds that let a figure and its floors take turns.

#include <chrono>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values);

// Medians of this many alternating rounds in this process; a start-up is short and a fresh
// process meets whatever else the machine is doing, so it takes more.
constexpr int Rounds = 9;
constexpr int ProcessRounds = 61;

// The figure and its floors take turns, each round starting with the next of them, so that
// none gets the warmer caches or the quieter moments. Every measure is first called once with
// round -1, to warm up, and not counted. Returns the medians in the order given.
std::vector<double> alternate(int rounds, const std::vector<std::function<double(int)>> &measures);

} // namespace bench
