/*
 * Builds a fixed-size window that plays an animation and offers one button to skip. The
 * constructor finds the animation file, lays out the children and centres the window; a press of
 * the button reports through the signal and then closes the window.
 */
#include "ui/panel/SplashForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScreen>

TSplash::TSplash(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Splash"));
    setFixedSize(300, 450);
    setAutoFillBackground(true);

    GifAnim1 = new QLabel(this);
    GifAnim1->setGeometry(0, 0, 300, 450);
    GifAnim1->setAlignment(Qt::AlignCenter);
    const QString path = animationPath();
    if (QFileInfo(path).isFile()) {
        m_movie = new QMovie(path, QByteArray(), this);
        // A file that is no readable animation is turned down here, and the label then stays
        // blank.
        if (m_movie->isValid()) {
            GifAnim1->setMovie(m_movie);
            m_movie->start();
        }
    }

    SkipBtn = new QPushButton(QStringLiteral("スキップ"), this);
    SkipBtn->setToolTip(QStringLiteral("スキップ: skip the search"));
    SkipBtn->setGeometry(224, 408, 59, 25);
    connect(SkipBtn, &QPushButton::clicked, this, [this] { SkipBtnClick(SkipBtn); });

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        // For a 1920 by 1080 screen at the origin, (959, 539) minus (149, 224) puts the corner at
        // (810, 315).
        move(desktop.center() - rect().center());
    }
}

void TSplash::SkipBtnClick(QObject *)
{
    emit skipRequested();
    close();
}

QString TSplash::animationPath()
{
    // The installed program reads the file installed beside its bin directory,
    // under whatever prefix both were installed to; the program in the build
    // tree, which has none there, reads the build tree's copy.
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                        + QString::fromUtf8(SCOPELET_SPLASH_INSTALLED));
    if (QFileInfo(installed).isFile())
        return installed;
    // Returned without a check, so the caller tests the file itself.
    return QString::fromUtf8(SCOPELET_SPLASH_BUILD);
}
