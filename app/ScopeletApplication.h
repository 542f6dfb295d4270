#pragma once
// The application object. Its notify() is the last resort of the error
// report: an error that leaves an event handler is shown in the error box and
// the program goes on. Handlers catch their own errors first (a checkable
// button whose slot throws would stay drawn pressed).

#include <QApplication>

class ScopeletApplication : public QApplication {
public:
    ScopeletApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
