#pragma once
// The controls column of the analysis window: Freeze and Reset, the
// averaging and persistence depths, the reference buttons, the readout of
// the cursors and the spectrum's peak, Copy readout, the Export menu and
// the log button. It holds no state of the analysis: each control reports
// what the user asked for through a signal, and the window sets what the
// controls show (setting a value does not emit its signal).
// User-interface thread only.

#include <QStaticText>
#include <QWidget>

#include <vector>

class QComboBox;
class QPushButton;

// Lines of plain text in the window's text colour. Its size hint holds a
// fixed number of lines (and a least width), so a new text repaints this
// widget alone and never lays the window out again; each line keeps its
// laid-out text until it changes. Lines beyond that number are not drawn.
class TextLines : public QWidget {
public:
    TextLines(int lines, const QString &widest, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int m_lines;
    QString m_widest; // sets the least width; empty: none
    QString m_text;
    std::vector<QStaticText> m_shown;
};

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
    QString readout() const;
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
    TextLines *m_readout = nullptr;
    QPushButton *m_log = nullptr;
};
