#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

// Benchmarks run headless under a QGuiApplication, like the core tests.
#define ZARVO_BENCHMARK_MAIN()                                                                                         \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QGuiApplication app(argc, argv);                                                                               \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
