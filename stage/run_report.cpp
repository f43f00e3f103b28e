#include "stage/run_report.h"

namespace stage {

std::string Problem::text() const {
    std::string t;
    for (const std::string *part : {&where, &who, &what})
        if (!part->empty()) t += (t.empty() ? "" : ": ") + *part;
    return t;
}

void RunReport::problem(const std::string &where, const std::string &who, const std::string &what,
                        const std::string &key) {
    // A handler that fails the same way at every frame, or a server missing for every item
    // that names it (the callers' keys leave the item out), is one problem.
    const auto [at, added] = byKey_.try_emplace(key.empty() ? who + '\n' + what : key, problems_.size());
    if (!added) {
        ++problems_[at->second].times;
        return;
    }
    problems_.push_back({where, who, what, 1, frame_});
    const std::string text = problems_.back().text();
    // stage's own errors may name it already ("stage run: give one scene file").
    std::string line = text.rfind("stage", 0) == 0 ? text : "stage: " + text;
    if (frame_) line += " (frame " + std::to_string(*frame_) + ")";
    console_.line(line);
}

void RunReport::written(const std::string &output) { written_.push_back(output); }

void RunReport::notWritten(const std::string &output, const std::string &why) {
    failed_.push_back(output);
    problem("", "", why);
}

void RunReport::printProblems() const {
    if (problems_.empty()) return;
    console_.line("stage: " + std::to_string(problems_.size()) + (problems_.size() == 1 ? " problem:" : " problems:"));
    for (const Problem &p : problems_) {
        std::string line = "  " + p.text();
        if (p.times > 1)
            line += " (" + std::to_string(p.times) + " times" +
                (p.frame ? ", first at frame " + std::to_string(*p.frame) : std::string()) + ")";
        else if (p.frame)
            line += " (frame " + std::to_string(*p.frame) + ")";
        console_.line(line);
    }
}

static std::string joined(const std::vector<std::string> &names) {
    std::string t;
    for (const std::string &n : names) t += (t.empty() ? "" : ", ") + n;
    return t;
}

std::string RunReport::outputsText() const {
    std::string t;
    if (!written_.empty()) t = "wrote " + joined(written_);
    if (!failed_.empty()) t += (t.empty() ? "" : "; ") + std::string("not written: ") + joined(failed_);
    return t;
}

}  // namespace stage
