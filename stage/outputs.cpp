/*
 * Writes a run's results frame by frame and keeps one failing output from stopping the rest.
 * OutputSet::add wraps the sink that `make` builds in a Guarded, sinks() lends those wrappers to
 * the frame loop, and finish() closes them and tells the RunReport how each ended. A StageError
 * thrown while a sink is made, fed or finished drops that sink and is reported as not written.
 * CsvSink gathers a frame's rows in one string and writes it in one call; write errors surface in
 * finish().
 */
#include "stage/outputs.h"

#include "stage/csv_numbers.h"
#include "stage/error.h"
#include "stage/run_report.h"

#include <cmath>

namespace stage {

CsvSink::CsvSink(const std::filesystem::path &file, Kind kind) : file_(file), kind_(kind) {
    // Binary mode keeps the line ends a bare \n on Windows too.
    out_ = std::fopen(file.string().c_str(), "wb");
    if (!out_) throw StageError(file.string() + ": cannot create the file: " + systemReason());
    // Indexed by Kind, so the order here must follow the enum's.
    static const char *headers[] = {"frame,object,point,x,y,z\n", "frame,item,x,y,z,h,p,b\n",
                                    "frame,object,polygon,r,g,b,t\n"};
    std::fputs(headers[kind], out_);
}

// Closes a file that finish() has not closed, as when a failing output is dropped.
CsvSink::~CsvSink() {
    if (out_) std::fclose(out_);
}

void CsvSink::finish() {
    if (!out_) return;
    bool bad = std::ferror(out_) != 0;
    bad |= std::fflush(out_) != 0;
    // The reason is taken before fclose, which may change the system's last error.
    const std::string why = bad ? systemReason() : "";
    bad |= std::fclose(out_) != 0;
    // Cleared before the throw, so the destructor does not close the file a second time and a
    // repeated finish() does nothing.
    out_ = nullptr;
    if (bad) throw StageError(file_.string() + ": writing failed: " + (why.empty() ? systemReason() : why));
}

class OutputSet::Guarded : public FrameSink {
public:
    Guarded(std::string name, RunReport &report) : name_(std::move(name)), report_(report) {}
    void start(const std::function<std::unique_ptr<FrameSink>()> &make) {
        try {
            sink_ = make();
        } catch (const StageError &e) {
            fail(e.what());
        }
    }
    bool readsPoints(const ItemState &object) const override { return sink_ && sink_->readsPoints(object); }
    bool readsShading(const ItemState &object) const override { return sink_ && sink_->readsShading(object); }
    void frame(SceneRuntime &scene, const FrameResult &result) override {
        if (!sink_) return;
        try {
            sink_->frame(scene, result);
        } catch (const StageError &e) {
            fail(e.what());
        }
    }
    void finish() override {
        if (!sink_) return;
        try {
            sink_->finish();
            report_.written(name_);
        } catch (const StageError &e) {
            fail(e.what());
        }
        // Dropping the sink marks the output as done: a second finish() neither closes nor reports
        // it again.
        sink_.reset();
    }
    bool working() const { return sink_ != nullptr; }

private:
    void fail(const std::string &why) {
        sink_.reset();
        report_.notWritten(name_, why);
    }
    std::string name_;
    RunReport &report_;
    std::unique_ptr<FrameSink> sink_;
};

OutputSet::OutputSet(RunReport &report) : report_(report) {}
OutputSet::~OutputSet() = default;

void OutputSet::add(const std::string &name, const std::function<std::unique_ptr<FrameSink>()> &make) {
    outputs_.push_back(std::make_unique<Guarded>(name, report_));
    outputs_.back()->start(make);
}

std::vector<FrameSink *> OutputSet::sinks() {
    std::vector<FrameSink *> out;
    // The pointers stay owned by outputs_. Each wrapper is its own allocation, so adding more
    // outputs later does not move it. An output whose making failed is left out.
    for (auto &o : outputs_)
        if (o->working()) out.push_back(o.get());
    return out;
}

void OutputSet::finish() {
    for (auto &o : outputs_) o->finish();
}

void itemWorldPose(const SceneRuntime &scene, const ItemState &s, double time, Vec3 &position, Vec3 &hpb) {
    Placement w = scene.worldPlacement(s, time);
    position = w.position;
    std::array<Vec3, 3> rows = w.axes;
    // The row lengths carry scale, which would distort the angles; a zero row is left as it is
    // instead of being divided by zero.
    for (Vec3 &r : rows) {
        double n = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (n > 0)
            for (double &c : r) c /= n;
    }
    Vec3 a = rotationAngles(rows);
    for (int c = 0; c < 3; ++c) {
        double degrees = a[static_cast<size_t>(c)] * 180.0 / 3.14159265358979323846;
        // One text for one angle, whichever way the last bits of the axes and of atan2 fell:
        // the round-off left of a zero angle (1e-15 degrees, or -0) is written as 0, and a half
        // turn as 180 where nine digits would show -180.
        if (std::fabs(degrees) < 1e-10)
            degrees = 0.0;
        else if (degrees < -179.9999995)
            degrees = 180.0;
        hpb[static_cast<size_t>(c)] = degrees;
    }
}

void CsvSink::frame(SceneRuntime &scene, const FrameResult &r) {
    std::string &text = text_;
    // Emptied but not freed, so later frames reuse its memory.
    text.clear();
    CsvLine line;
    switch (kind_) {
        case Positions:
            for (const ObjectFrame &o : r.objects)
                for (size_t i = 0; i < o.world.size(); ++i) {
                    line.number(r.frame).number(o.item->objectNumber).number(i);
                    line.number(o.world[i][0]).number(o.world[i][1]).number(o.world[i][2]).endInto(text);
                }
            break;
        case Items: {
            int n = 0;
            for (ItemState &s : scene.items()) {
                Vec3 p, hpb;
                itemWorldPose(scene, s, r.time, p, hpb);
                // Items are numbered from 1 in scene order, whereas points and polygons count from
                // 0.
                line.number(r.frame).number(++n).number(p[0]).number(p[1]).number(p[2]);
                line.number(hpb[0]).number(hpb[1]).number(hpb[2]).endInto(text);
            }
            break;
        }
        case Shading:
            for (const ObjectFrame &o : r.objects)
                for (size_t i = 0; i < o.shading.size(); ++i) {
                    const PolygonShade &s = o.shading[i];
                    line.number(r.frame).number(o.item->objectNumber).number(i);
                    line.number(s.color[0]).number(s.color[1]).number(s.color[2]).number(s.transparency).endInto(text);
                }
            break;
    }
    std::fwrite(text.data(), 1, text.size(), out_);
}

}  // namespace stage
