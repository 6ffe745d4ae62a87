// Times the pattern-centre search on synthetic 1280 x 720 frames against a reference measured
// in the same run: one aruco marker detection with the engine's detector settings on one pattern
// image, on one thread. The targets are given as ratios to the reference, which carries the
// machine's speed and load; each search benchmark times the reference alongside its own runs.
#include "SyntheticCamera.h"
#include "calibration/CalibEngineState.h"
#include "calibration/CalibFit.h"
#include "calibration/MarkerDetection.h"
#include "calibration/PatternCenters.h"
#include "calibration/PatternImage.h"

#include <benchmark/benchmark.h>

#include <opencv2/aruco.hpp>

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <vector>

namespace {

struct Input
{
    synthcam::SyntheticCamera camera;
    cv::Mat work;
};

Input *makeInput(const synthcam::Model &model, int sigma)
{
    synthcam::Settings s;
    s.model = model;
    s.noiseSigma = sigma;
    Input *in = new Input{synthcam::SyntheticCamera(s), cv::Mat()};
    const synthcam::Frames f = in->camera.capture();
    calib::AC_MakePatternImage(f.black, f.white, f.pattern, in->work);
    return in;
}

const Input &inputFor(int sigma)
{
    static std::map<int, Input *> inputs;
    Input *&in = inputs[sigma];
    if (!in)
        in = makeInput(synthcam::makeModel(2, 10, 1920, 1080), sigma);
    return *in;
}

// A failing calibration: the frame's left edge cuts the middle marker column, so only three
// markers are seen whole and the search ends after the marker passes.
const Input &failingInput()
{
    static const Input *in = makeInput(synthcam::makeShiftedModel(2, 10, 1920, 1080, -645, 0), 2);
    return *in;
}

void setMode(bool parallel, int threads)
{
    calib::setParallelPasses(parallel);
    cv::setNumThreads(threads);
}

// Processor time of the whole process (every thread), in milliseconds.
double processCpuMs()
{
    return std::clock() * 1000.0 / CLOCKS_PER_SEC;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double referenceMs(const cv::Mat &image)
{
    cv::setNumThreads(1);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::vector<cv::Point2f>> corners, rejected;
    std::vector<int> ids;
    cv::aruco::detectMarkers(image, calib::markerDictionary(), corners, ids,
                             calib::markerDetectorParameters(), rejected);
    benchmark::DoNotOptimize(ids.data());
    return msSince(start);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

void prepare(const Input &in)
{
    calib::setCalibPointCountForLens(2);
    calib::clearCalibPointsAll();
    const std::array<float, 50> points = in.camera.windowPoints();
    calib::setCalibInformation(points.data(), 20, 0, 0, 1920, 1080, 2, 10, 0);
}

int foundCentres()
{
    int found = 0;
    for (int k = 0; k < 20; ++k)
        found += calib::ac_pattern_center_org[k].x > 3.0f && calib::ac_pattern_center_org[k].y > 3.0f;
    return found;
}

// Each iteration times the reference (always on the sigma 2 image) and then the search, so a
// change of load reaches both; the counters give the medians and their ratio.
void timeSearch(benchmark::State &state, const Input &in, bool parallel, int threads)
{
    std::vector<double> search, reference, cpu;
    for (auto _ : state) {
        state.PauseTiming();
        reference.push_back(referenceMs(inputFor(2).work));
        prepare(in);
        setMode(parallel, threads);
        state.ResumeTiming();
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        calib::AC_FindPatternCenter(in.work);
        search.push_back(msSince(start));
        cpu.push_back(processCpuMs() - cpuStart);
    }
    setMode(true, -1);
    state.counters["search_ms"] = median(search);
    state.counters["reference_ms"] = median(reference);
    state.counters["ratio"] = median(search) / median(reference);
    state.counters["centres"] = foundCentres();
    // The work done: with cpu_ms / search_ms well below the thread count, other load or waiting
    // held the search up.
    state.counters["cpu_ms"] = median(cpu);
}

void BM_ReferenceDetectMarkers(benchmark::State &state)
{
    const Input &in = inputFor(2);
    std::vector<double> times;
    for (auto _ : state)
        times.push_back(referenceMs(in.work));
    cv::setNumThreads(-1);
    state.counters["reference_ms"] = median(times);
}
BENCHMARK(BM_ReferenceDetectMarkers)->Unit(benchmark::kMillisecond)->Iterations(15);

// Sequential: the passes one after another on one thread; parallel: on every thread there is.
void BM_PatternSearch(benchmark::State &state)
{
    const bool parallel = state.range(1) != 0;
    timeSearch(state, inputFor(int(state.range(0))), parallel, parallel ? -1 : 1);
}
BENCHMARK(BM_PatternSearch)
    ->ArgNames({"sigma", "parallel"})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// The parallel search with a single thread, as on a machine with one core.
void BM_FailingFrameOneThread(benchmark::State &state)
{
    timeSearch(state, failingInput(), state.range(0) != 0, 1);
}
BENCHMARK(BM_FailingFrameOneThread)
    ->ArgNames({"parallel"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

void findAndFit(const Input &in)
{
    prepare(in);
    calib::AC_FindPatternCenter(in.work);
    double tp[13] = {};
    calib::AC_CallCalcCalibParameter(in.work, tp);
}

void BM_FindPatternCenterAndFit(benchmark::State &state)
{
    const Input &in = inputFor(int(state.range(0)));
    const bool parallel = state.range(1) != 0;
    setMode(parallel, parallel ? -1 : 1);
    for (auto _ : state)
        findAndFit(in);
    state.counters["calib_success"] = calib::calib_success;
    setMode(true, -1);
}
BENCHMARK(BM_FindPatternCenterAndFit)
    ->ArgNames({"sigma", "parallel"})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(dropMessages); // the engine's debug log would dominate the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
