#pragma once

#include "capture/loader/loaderlog.h"

#include <QPlainTextEdit>

// The hidden log of the loader's output: the newest bytes up to a bound, across captures.
// The bytes are made into the control's text only when that text is asked for or the
// control is shown: a megabyte of text in a document takes a tenth of a second and
// several megabytes, for a control nobody sees.
class LoaderLogView : public QPlainTextEdit
{
public:
    LoaderLogView(qsizetype limit, QWidget *parent = nullptr);

    // More output of the running loader.
    void append(QByteArrayView bytes);
    // The loader has ended: a character cut off at the end is not coming any more.
    void endRun();

    // The log as text, the document brought up to date first. It hides the base class's
    // function of the same name, which would read the document as it is.
    QString toPlainText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bringUpToDate();

    LoaderLog m_log;
    bool m_running = false;
    bool m_behind = false; // the document lacks output
};
