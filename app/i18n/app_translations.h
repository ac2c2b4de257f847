#pragma once

#include <QHash>
#include <QMap>
#include <QString>

// One language's interface texts by key.
using TranslationTable = QHash<QString, QString>;
// Tables by locale name ("zh_CN", "en_US").
using TranslationTables = QMap<QString, TranslationTable>;

// Carries the interface texts of both languages. It has no state: keys() builds fresh tables on
// every call; the lookup reads them once at start.
class AppTranslations
{
public:
    // {"zh_CN": ..., "en_US": ...}; a few keys have a row in one table only.
    TranslationTables keys() const;
};
