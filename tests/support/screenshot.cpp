#include "support/screenshot.h"

#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QSet>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

// Texts on screen that are a translation key rather than a text: the page was built before the
// tables were installed, or asks for a key they lack.
QStringList keysOnScreen(const QWidget &widget)
{
    static const QSet<QString> keys = [] {
        QSet<QString> all;
        for (const TranslationTable &table : AppTranslations().keys()) {
            for (auto it = table.cbegin(); it != table.cend(); ++it)
                all.insert(it.key());
        }
        return all;
    }();
    QStringList found;
    const auto check = [&](const QWidget *shown, const QString &text) {
        if (shown->isVisibleTo(&widget) && keys.contains(text.trimmed()))
            found.append(text);
    };
    for (const QLabel *label : widget.findChildren<QLabel *>())
        check(label, label->text());
    for (const QAbstractButton *button : widget.findChildren<QAbstractButton *>())
        check(button, button->text());
    return found;
}

} // namespace

QString saveScreenshot(QWidget &widget, const QString &name, QSize size)
{
    if (size.isValid())
        widget.resize(size);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return {};
    QApplication::processEvents();
    if (const QStringList keys = keysOnScreen(widget); !keys.isEmpty()) {
        qWarning().noquote() << name + u" shows translation keys:"_s << keys;
        return {};
    }
    const std::optional<AppLocale> &locale = TranslationLookup::instance().currentLocale();
    const QString localeName = locale ? locale->name() : u"none"_s;
    QString fileName = name;
    if (fileName.startsWith(u'/'))
        fileName.remove(0, 1);
    fileName.replace(u'/', u'-');
    // The test executables live in build/tests.
    const QDir dir(QCoreApplication::applicationDirPath() + u"/../screenshots"_s);
    if (!dir.mkpath(u"."_s))
        return {};
    const QString path = dir.filePath(fileName + u'-' + localeName + u".png"_s);
    return widget.grab().save(path) ? path : QString();
}

} // namespace testsupport
