#include "reports.h"

#include "kestrixerror.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <exception>

namespace {

std::function<void(const Reports::Report &)> &hook()
{
    static std::function<void(const Reports::Report &)> instance;
    return instance;
}

void show(QWidget *parent, const Reports::Report &report)
{
    if (hook()) {
        hook()(report);
        return;
    }
    QMessageBox box(report.kind == Reports::Kind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    report.caption, report.text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!report.details.isEmpty()) {
        box.setDetailedText(report.details);
        // Qt's own label for the disclosure is English; the rest of the window is not.
        for (QAbstractButton *button : box.buttons())
            if (box.buttonRole(button) == QMessageBox::ActionRole)
                button->setText(QStringLiteral("显示详细信息"));
    }
    box.exec();
}

} // namespace

namespace Reports {

QString withFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showMessage(QWidget *parent, const QString &text, const QString &details)
{
    show(parent, Report{Kind::Message, QString::fromLatin1(AppTitle), text, details});
}

void showError(QWidget *parent, const QString &message, const QString &details)
{
    show(parent, Report{Kind::Error, QString::fromLatin1(AppTitle), withFullStop(message), details});
}

void guarded(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const KestrixError &error) {
        showError(parent, error.message());
    } catch (const std::exception &error) {
        showError(parent, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showError(parent, QString());
    }
}

void setHook(std::function<void(const Report &)> newHook)
{
    hook() = std::move(newHook);
}

} // namespace Reports
