#pragma once
// main() for the panel's suites: offscreen, on a 1920 x 1080 screen with room
// for the panel at its fixed place and the analysis window beside it (the
// plugin's own screen is 800 x 600). Another platform chosen in
// QT_QPA_PLATFORM is left as it is.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

template <class Suite>
int runOnAWideScreen(int argc, char **argv)
{
    QTemporaryDir config;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        QFile screens(config.filePath(QStringLiteral("screens.json")));
        if (screens.open(QIODevice::WriteOnly)) {
            screens.write(R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 1920,
                              "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
            screens.close();
            qputenv("QT_QPA_PLATFORM",
                    "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
        }
    }
    QApplication app(argc, argv);
    Suite suite;
    return QTest::qExec(&suite, argc, argv);
}
