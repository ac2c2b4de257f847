#pragma once

#include "pages/local_html_page/local_html_handlers.h"

#include <QString>
#include <QStringList>
#include <qcorotask.h>

namespace testsupport {

// The web tool pages' dialogs answering what the test scripted, recording what they were asked.
// A save answers `savePath` where the test gave one, else the suggested name in `saveDir`.
class FakeLocalHtmlDialogs final : public LocalHtmlDialogs
{
public:
    QStringList images;
    QString directory;
    QString savePath;
    QString saveDir;
    QStringList asked;

    QCoro::Task<QStringList> openImages() override
    {
        asked.append(QStringLiteral("open"));
        co_return QStringList(images); // a copy: g++ 12 would move the member
    }
    QCoro::Task<QString> chooseDirectory() override
    {
        asked.append(QStringLiteral("directory"));
        co_return QString(directory);
    }
    QCoro::Task<QString> saveFile(QString title, QString suggestedName, QString extension) override
    {
        asked.append(title + u'|' + suggestedName + u'|' + extension);
        if (!savePath.isEmpty() || saveDir.isEmpty())
            co_return QString(savePath);
        co_return saveDir + u'/' + suggestedName;
    }
};

} // namespace testsupport
