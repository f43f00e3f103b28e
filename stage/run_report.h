// What went wrong in one session of stage and what became of each output: every problem is
// printed when it is first seen and named once more, with its count, in the closing summary.
#pragma once

#include "stage/console.h"

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace stage {

struct Problem {
    std::string where;  // the file (and line) it belongs to: "scene.lws:12", "p.csv"
    std::string who;  // the plug-in or output: "DisplacementHandler ZELVAR on ground.lwo"
    std::string what;  // "newTime: Bad polygon!"
    long long times = 1;
    std::optional<int> frame;  // the frame it was first seen in
    std::string text() const;  // "where: who: what", the parts there are
};

class RunReport {
public:
    explicit RunReport(Console &console) : console_(console) {}

    // The frame being played, for problems seen during it; none outside the frame loop.
    void setFrame(std::optional<int> frame) { frame_ = frame; }
    // Records a problem. One already recorded under the same key (by default who and what) is
    // only counted again.
    void problem(const std::string &where, const std::string &who, const std::string &what,
                 const std::string &key = "");
    const std::vector<Problem> &problems() const { return problems_; }
    bool clean() const { return problems_.empty(); }

    // Outputs: each written one is named in the closing line; one that could not be (wholly)
    // written is also a problem.
    void written(const std::string &output);
    void notWritten(const std::string &output, const std::string &why);
    const std::vector<std::string> &writtenOutputs() const { return written_; }
    const std::vector<std::string> &failedOutputs() const { return failed_; }

    // The problems, each once, on standard error (nothing when there are none).
    void printProblems() const;
    // "wrote A, B; not written: C" (empty when the session had no outputs).
    std::string outputsText() const;

private:
    Console &console_;
    std::optional<int> frame_;
    std::vector<Problem> problems_;
    std::unordered_map<std::string, size_t> byKey_;
    std::vector<std::string> written_, failed_;
};

}  // namespace stage
