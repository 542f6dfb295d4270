#pragma once
// TSplash: the small frameless window shown while the device search runs,
// with an animation and a skip button. Kept above every other window and
// centred on the screen. The animation is read from a fixed absolute path at
// every creation; a missing or unreadable file leaves the view empty and
// raises nothing. It knows nothing of the search: whoever runs the search
// connects skipRequested to what ends it.

#include <QWidget>

class QLabel;
class QMovie;
class QPushButton;

class TSplash : public QWidget {
    Q_OBJECT

public:
    explicit TSplash(QWidget *owner = nullptr);

    // Emits skipRequested, then hides the window; it lives on until the
    // search's caller destroys it.
    void SkipBtnClick(QObject *Sender);

    // The absolute path of the search animation that the build tree or the
    // installation provides.
    static QString animationPath();

    QLabel *GifAnim1 = nullptr;
    QPushButton *SkipBtn = nullptr;

signals:
    // The skip button was pressed: the search should end at its next pass.
    // Emitted before the window hides.
    void skipRequested();

private:
    QMovie *m_movie = nullptr;
};
