#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

// Qt's own texts (standard buttons, the details disclosure, a text field's menu, the
// command line parser's errors) in the program's one language, Simplified Chinese,
// whatever the system's locale: Qt's own catalogue, not texts of ours.
namespace QtTranslations {

inline constexpr const char *Catalogue = "qtbase_zh_CN";

// Beside the program first (a Windows program folder carries it in translations/), then
// where Qt keeps its translations (Debian's qt6-translations-l10n).
inline QStringList folders()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

// Once an application; false when the catalogue is nowhere to be found (Qt then speaks English).
inline bool install()
{
    static QTranslator *const translator = [] {
        auto *t = new QTranslator(QCoreApplication::instance()); // goes with the application
        for (const QString &folder : folders())
            if (t->load(QString::fromLatin1(Catalogue), folder)) {
                QCoreApplication::installTranslator(t);
                return t;
            }
        return t;
    }();
    return !translator->isEmpty();
}

}
