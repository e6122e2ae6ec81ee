#include "bench_main.h"

#include "core/art/chef_painter.h"
#include "core/art/splash_painter.h"

#include <QImage>
#include <QPainter>

using namespace zarvo;

namespace {

// One frame into a window-sized image (1366 x 800, the till's window), the picture scaled by the width as
// the views do. Successive iterations step time by a 60 Hz frame, so every phase of a scene is measured.
template <typename Painter> void paintFrames(benchmark::State &state, const Painter &scene)
{
    QImage image(1366, 800, QImage::Format_ARGB32_Premultiplied);
    const QSizeF size(image.size());
    long frameNumber = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.paint(painter, size, static_cast<double>(frameNumber++) / 60);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void splashFrame(benchmark::State &state)
{
    paintFrames(state, SplashPainter(static_cast<SplashKind>(state.range(0))));
    state.SetLabel(toString(static_cast<SplashKind>(state.range(0))).toStdString());
}

void chefFrame(benchmark::State &state)
{
    paintFrames(state, ChefPainter(static_cast<ChefMood>(state.range(0))));
    static const char *const moods[] = {"cooking", "celebrating", "sad"};
    state.SetLabel(moods[state.range(0)]);
}

} // namespace

BENCHMARK(splashFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(chefFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

ZARVO_BENCHMARK_MAIN();
