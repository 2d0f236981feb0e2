#include "app/loaderlogview.h"

LoaderLogView::LoaderLogView(qsizetype limit, QWidget *parent) : QPlainTextEdit(parent), m_log(limit)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
}

void LoaderLogView::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_log.append(bytes);
    m_running = true;
    m_behind = true;
}

void LoaderLogView::endRun()
{
    m_running = false;
    // Room for the next flood is taken when it comes, not kept from the last one.
    m_log.shrink();
    if (isVisible())
        bringUpToDate();
}

QString LoaderLogView::toPlainText()
{
    bringUpToDate();
    return QPlainTextEdit::toPlainText();
}

void LoaderLogView::showEvent(QShowEvent *event)
{
    bringUpToDate();
    QPlainTextEdit::showEvent(event);
}

void LoaderLogView::bringUpToDate()
{
    if (!m_behind)
        return;
    // The kept bytes decoded as a whole: no cut or read boundary splits a character.
    setPlainText(m_running ? m_log.textSoFar() : m_log.text());
    m_behind = m_running;
}
