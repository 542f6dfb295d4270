#pragma once
// The controls column of the analysis window: Freeze and Reset, the
// averaging and persistence depths, the reference buttons, the readout of
// the cursors and the spectrum's peak, Copy readout, the Export menu and
// the log button. It holds no state of the analysis: each control reports
// what the user asked for through a signal, and the window sets what the
// controls show (setting a value does not emit its signal).
// User-interface thread only.

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

class AnalysisControls : public QWidget {
    Q_OBJECT

public:
    // The persistence depths offered; 1 is off.
    static constexpr int kPersistenceDepths[] = {1, 4, 8, 16, 32};

    explicit AnalysisControls(QWidget *parent = nullptr);

    void setFrozen(bool frozen);
    void setAveraging(int depth);
    void setPersistence(int depth);
    void setReadout(const QString &text);
    // The log button reads "Stop logging" while a log runs.
    void setLogging(bool logging);

    QPushButton *logButton() const { return m_log; }

signals:
    void frozenToggled(bool frozen);
    void averagingChosen(int depth);
    void persistenceChosen(int depth);
    void resetClicked();
    void keepReferenceClicked();
    void clearReferenceClicked();
    void copyClicked();
    void saveSweepChosen();
    void saveSpectrumChosen();
    void saveImageChosen();
    void logClicked();

private:
    QPushButton *m_freeze = nullptr;
    QComboBox *m_averaging = nullptr;
    QComboBox *m_persistence = nullptr;
    QLabel *m_readout = nullptr;
    QPushButton *m_log = nullptr;
};
