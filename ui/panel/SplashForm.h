#pragma once
// TSplash: the small frameless window shown while the device search runs,
// with an animation and a skip button. Kept above every other window and
// centred on the screen. The animation is read from a fixed absolute path at
// every creation; a missing or unreadable file leaves the view empty and
// raises nothing.

#include <QWidget>

class QLabel;
class QMovie;
class QPushButton;

class TSplash : public QWidget {
    Q_OBJECT

public:
    explicit TSplash(QWidget *owner = nullptr);

    // Ends the search at its next pass (clears Main->Searching) and hides the
    // window; it lives on until the search's caller destroys it.
    void SkipBtnClick(QObject *Sender);

    // The absolute path of the search animation that the build tree or the
    // installation provides.
    static QString animationPath();

    QLabel *GifAnim1 = nullptr;
    QPushButton *SkipBtn = nullptr;

private:
    QMovie *m_movie = nullptr;
};
