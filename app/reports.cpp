#include "reports.h"

#include "kestrixerror.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTranslator>

#include <exception>

namespace {

std::function<void(const Reports::Report &)> &hook()
{
    static std::function<void(const Reports::Report &)> instance;
    return instance;
}

// Qt labels the disclosure of a message box's details in English, and relabels it
// on every toggle; the rest of the window speaks Chinese.
class DisclosureTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "QMessageBox") != 0)
            return QString();
        if (qstrcmp(source, "Show Details...") == 0)
            return QStringLiteral("显示详细信息");
        if (qstrcmp(source, "Hide Details...") == 0)
            return QStringLiteral("隐藏详细信息");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

void installDisclosureTexts()
{
    static DisclosureTexts *texts = [] {
        auto *t = new DisclosureTexts(QCoreApplication::instance()); // goes with the application
        QCoreApplication::installTranslator(t);
        return t;
    }();
    Q_UNUSED(texts);
}

std::function<PasswordAnswer(const PasswordRequest &)> &passwordHook()
{
    static std::function<PasswordAnswer(const PasswordRequest &)> instance;
    return instance;
}

void show(QWidget *parent, const Reports::Report &report)
{
    if (hook()) {
        hook()(report);
        return;
    }
    Reports::makeBox(parent, report)->exec();
}

} // namespace

namespace Reports {

std::unique_ptr<QMessageBox> makeBox(QWidget *parent, const Report &report)
{
    installDisclosureTexts();
    auto box = std::make_unique<QMessageBox>(report.kind == Kind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                                             report.caption, report.text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    if (!report.details.isEmpty())
        box->setDetailedText(report.details);
    return box;
}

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

void guarded(QWidget *parent, const std::function<void()> &handler, const QString &details)
{
    try {
        handler();
    } catch (const KestrixError &error) {
        showError(parent, error.message(), details);
    } catch (const std::exception &error) {
        showError(parent, QString::fromLocal8Bit(error.what()), details);
    } catch (...) {
        showError(parent, QString(), details);
    }
}

void setHook(std::function<void(const Report &)> newHook)
{
    hook() = std::move(newHook);
}

PasswordAnswer askPassword(QWidget *parent, const PasswordRequest &request)
{
    if (passwordHook())
        return passwordHook()(request);
    PasswordDialog dialog(request, parent);
    switch (dialog.exec()) {
    case QDialog::Accepted:
        return dialog.takePassword();
    case PasswordDialog::WithoutPassword:
        return PasswordAnswer::withoutPassword();
    default:
        return {};
    }
}

void setPasswordHook(std::function<PasswordAnswer(const PasswordRequest &)> newHook)
{
    passwordHook() = std::move(newHook);
}

} // namespace Reports
