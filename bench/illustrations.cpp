#include "bench_main.h"

#include "look/art/chef_painter.h"
#include "look/art/splash_painter.h"

#include <QImage>
#include <QPainter>

using namespace zarvo;

namespace {

// One frame into an image of the given size, the picture scaled by the width as the views do: 1366 x 800 is
// the till's whole window (the worst case), 520 x 371 the splash's own scene box. Successive iterations step
// time by a 60 Hz frame, so every phase of a scene is measured.
template <typename Painter> void paintFrames(benchmark::State &state, const Painter &scene)
{
    const QSize size = state.range(1) == 0 ? QSize(1366, 800) : QSize(520, 371);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    long frameNumber = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.paint(painter, QSizeF(size), static_cast<double>(frameNumber++) / 60);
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

// Second argument: 0 for the whole window, 1 for the splash's scene box.
BENCHMARK(splashFrame)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(chefFrame)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

ZARVO_BENCHMARK_MAIN();
