/*
 * Builds one run's mark, "<Name>=<pid>-<random number in base 36>", and splits it at the first '='
 * to add it to a copy of this process's environment.
 */
#include "capture/loader/runmarker.h"

#include <QCoreApplication>
#include <QRandomGenerator>

RunMarker::RunMarker()
    : m_entry(QByteArray(Name) + '=' + QByteArray::number(QCoreApplication::applicationPid()) + '-'
              + QByteArray::number(QRandomGenerator::global()->generate64(), 36))
{
}

QProcessEnvironment RunMarker::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const qsizetype equals = m_entry.indexOf('=');
    env.insert(QString::fromLatin1(m_entry.left(equals)), QString::fromLatin1(m_entry.mid(equals + 1)));
    return env;
}
