// Times the pattern-centre search and the fit on a synthetic 1280 x 720 frame, with the
// threshold passes run one after another on one thread against run in parallel.
#include "SyntheticCamera.h"
#include "calibration/CalibEngineState.h"
#include "calibration/CalibFit.h"
#include "calibration/PatternCenters.h"
#include "calibration/PatternImage.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

struct Input
{
    synthcam::SyntheticCamera camera;
    cv::Mat work;
};

const Input &inputFor(int sigma)
{
    static std::map<int, Input *> inputs;
    Input *&in = inputs[sigma];
    if (!in) {
        synthcam::Settings s;
        s.model = synthcam::makeModel(2, 10, s.windowWidth, s.windowHeight);
        s.noiseSigma = sigma;
        in = new Input{synthcam::SyntheticCamera(s), cv::Mat()};
        const synthcam::Frames f = in->camera.capture();
        calib::AC_MakePatternImage(f.black, f.white, f.pattern, in->work);
    }
    return *in;
}

void setMode(bool parallel)
{
    calib::setParallelPasses(parallel);
    cv::setNumThreads(parallel ? -1 : 1);
}

void findAndFit(const Input &in)
{
    calib::setCalibPointCountForLens(2);
    calib::clearCalibPointsAll();
    const std::array<float, 50> points = in.camera.windowPoints();
    calib::setCalibInformation(points.data(), 20, 0, 0, 1920, 1080, 2, 10, 0);
    calib::AC_FindPatternCenter(in.work);
    double tp[13] = {};
    calib::AC_CallCalcCalibParameter(in.work, tp);
}

void BM_FindPatternCenterAndFit(benchmark::State &state)
{
    const Input &in = inputFor(int(state.range(0)));
    setMode(state.range(1) != 0);
    for (auto _ : state)
        findAndFit(in);
    state.counters["calib_success"] = calib::calib_success;
    setMode(true);
}
BENCHMARK(BM_FindPatternCenterAndFit)
    ->ArgNames({"sigma", "parallel"})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The best of a few runs: other load on the machine only ever adds time.
double bestTime(int sigma, bool parallel)
{
    const Input &in = inputFor(sigma);
    setMode(parallel);
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        findAndFit(in);
        const auto end = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        best = run == 0 ? ms : std::min(best, ms);
    }
    setMode(true);
    return best;
}

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(dropMessages); // the engine's debug log would dominate the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nbest of 3 runs, %d threads\n%-6s %14s %14s %8s\n", cv::getNumThreads(), "sigma",
                "sequential ms", "parallel ms", "ratio");
    for (int sigma : {2, 4}) {
        const double seq = bestTime(sigma, false);
        const double par = bestTime(sigma, true);
        std::printf("%-6d %14.1f %14.1f %8.2f\n", sigma, seq, par, seq / par);
    }
    return 0;
}
