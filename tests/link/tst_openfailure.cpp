// The reason shown beneath "Could not open device ...": what the user can do
// about each way an open fails.

#include "link/OpenFailure.h"

#include <QTest>

class TestOpenFailure : public QObject {
    Q_OBJECT

private slots:
    void reason_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("accessible");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("expected");
        const QString absent = QStringLiteral("No such device: it is not connected, or it was unplugged.");
        QTest::newRow("gone") << int(QSerialPort::DeviceNotFoundError) << "No such file or directory"
                              << false << false << "" << absent;
        QTest::newRow("vanished while opening") << int(QSerialPort::DeviceNotFoundError) << ""
                                                << true << true << "dialout" << absent;
        QTest::newRow("not in the group")
            << int(QSerialPort::PermissionError) << "Permission denied" << true << false << "dialout"
            << "Permission denied: your user may not use this device. Join the group \"dialout\" "
               "and log in again.";
        QTest::newRow("group unknown")
            << int(QSerialPort::PermissionError) << "Permission denied" << true << false << ""
            << "Permission denied: your user may not use this device. Join the group that owns "
               "serial devices and log in again.";
        QTest::newRow("busy") << int(QSerialPort::PermissionError) << "Device or resource busy"
                              << true << true << "dialout"
                              << "The device is busy: another program is using it.";
        QTest::newRow("other system text") << int(QSerialPort::OpenError) << "Input/output error"
                                           << true << true << "dialout" << "Input/output error";
        QTest::newRow("nothing to say") << int(QSerialPort::UnknownError) << "Unknown error" << true
                                        << true << "dialout" << "";
    }

    void reason()
    {
        QFETCH(int, error);
        QFETCH(QString, systemText);
        QFETCH(bool, exists);
        QFETCH(bool, accessible);
        QFETCH(QString, group);
        QFETCH(QString, expected);
        const DeviceFacts facts{exists, accessible, group};
        QCOMPARE(openFailureReason(QSerialPort::SerialPortError(error), systemText, facts), expected);
    }

    void factsOfAPath()
    {
        const DeviceFacts missing = describeDevice(QStringLiteral("/nonexistent/tty/0"));
        QVERIFY(!missing.exists);
        const DeviceFacts null = describeDevice(QStringLiteral("/dev/null"));
        QVERIFY(null.exists);
        QVERIFY(null.accessible);
        QVERIFY(!null.group.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOpenFailure)
#include "tst_openfailure.moc"
