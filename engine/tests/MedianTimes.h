#pragma once

// A benchmark reporter that keeps each benchmark's real time (the median when repetitions
// give aggregates) beside the console output, so a benchmark's main can print the ratio of
// the measured work to its baseline from the same run:
//
//   MedianTimes reporter;
//   benchmark::RunSpecifiedBenchmarks(&reporter);
//   reporter.PrintRatio("BM_Work", "BM_Baseline", "work / baseline");

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class MedianTimes : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : true)
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "<label> = <ratio><suffix>" when both ran.
    void PrintRatio(const std::string& work, const std::string& baseline, const std::string& label,
                    const std::string& suffix = "") const {
        auto w = times.find(work), b = times.find(baseline);
        if (w == times.end() || b == times.end() || w->second <= 0 || b->second <= 0) return;
        std::printf("%s = %.3f%s\n", label.c_str(), w->second / b->second, suffix.c_str());
    }
};
