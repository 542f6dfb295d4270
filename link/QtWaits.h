#pragma once
// The real pauses: a blocking sleep of the user-interface thread, and a pass
// of the application's pending events.

#include "link/Waits.h"

#include <QCoreApplication>
#include <QThread>

class QtWaits final : public Waits {
public:
    void sleepMs(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }
    void processEvents() override { QCoreApplication::processEvents(); }
};
