#include "support/screenshot.h"

#include "i18n/translation_lookup.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace testsupport {

QString saveScreenshot(QWidget &widget, const QString &name, QSize size)
{
    if (size.isValid())
        widget.resize(size);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return {};
    QApplication::processEvents();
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
