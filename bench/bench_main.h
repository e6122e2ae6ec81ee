#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace zarvo::bench {

// The fonts the receipt renderer loads from the program's asset folder. Without them text falls back to
// whatever the system has and a benchmark would measure something the till never does.
inline bool assetsPresent()
{
    const QDir fonts(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets/fonts"));
    for (const char *font :
         {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoNaskhArabic-Regular.ttf", "NotoNaskhArabic-Bold.ttf"}) {
        if (!QFileInfo::exists(fonts.filePath(QString::fromLatin1(font)))) {
            std::fprintf(stderr,
                         "The program's assets are missing (%s): build the benchmarks with their assets "
                         "(scripts/bench.sh does)\n",
                         qPrintable(QDir::cleanPath(fonts.absoluteFilePath(QString::fromLatin1(font)))));
            return false;
        }
    }
    return true;
}

} // namespace zarvo::bench

// Benchmarks run headless under a QGuiApplication, like the core tests, from the program's folder (the
// asset folder's path is relative to it), and refuse to run without the program's assets.
#define ZARVO_BENCHMARK_MAIN()                                                                                         \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QGuiApplication app(argc, argv);                                                                               \
        QDir::setCurrent(QCoreApplication::applicationDirPath());                                                      \
        if (!zarvo::bench::assetsPresent())                                                                            \
            return 1;                                                                                                  \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
