// Figures over the rounds of a benchmark's judge: median, min / median / max,
// and the rule that a goal is judged on at least kJudgedRounds rounds.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace benchstats {

// Fewer rounds than this print the verdicts as not judged.
constexpr int kJudgedRounds = 5;

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t s = v.size();
    return s == 0 ? 0 : s % 2 ? v[s / 2] : (v[s / 2 - 1] + v[s / 2]) / 2;
}

// min / median / max in the printf format given (three doubles).
inline std::string spread(const std::vector<double>& v, const char* format) {
    if (v.empty()) return "-";
    char text[128];
    const auto mm = std::minmax_element(v.begin(), v.end());
    std::snprintf(text, sizeof text, format, *mm.first, median(v), *mm.second);
    return text;
}

// "met", "NOT MET", or, on too few rounds, the same marked as not judged.
inline const char* verdictWord(bool met, int rounds) {
    if (rounds < kJudgedRounds) return met ? "(met)" : "(not met)";
    return met ? "met" : "NOT MET";
}

inline void printRoundsNote(int rounds) {
    if (rounds < kJudgedRounds)
        std::printf(
            "  (%d round(s): a goal is judged on the median of at least %d; the verdicts in"
            " brackets judge nothing)\n",
            rounds, kJudgedRounds);
}

}  // namespace benchstats
