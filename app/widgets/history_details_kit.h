#pragma once

#include "models/word_detail.h"

#include <QString>

#include <functional>
#include <optional>

class ActionChipWidget;
class QColor;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class Speech;

// The pieces the history, favorites and polish history pages build their lists and details
// panels from. UI thread only.
namespace historykit {

// A plain-text label of a text role ("body", "caption", ...), named when a name is given.
QLabel *label(const QString &role, QWidget *parent, const QString &name = {});
// The same with its text, wrapping.
QLabel *textLabel(const QString &role, const QString &text, QWidget *parent,
                  const QString &name = {});
// A flat 36 px button with a 22 px icon.
QPushButton *iconButton(const QString &icon, const QColor &color, QWidget *parent,
                        const QString &name);
QLabel *selectableText(const QString &text, QWidget *parent);
ActionChipWidget *chip(const QString &icon, const QString &label, const QColor &color,
                       std::function<void()> onTap, QWidget *parent);
// The head of a block of a details card, added to `column`: an icon and a heading.
QVBoxLayout *block(QVBoxLayout *column, const QString &icon, const QColor &color,
                   const QString &heading, QWidget *parent);

// An engine as a details card names it: its name and, when the record knows it, the model in
// parentheses. Records of an engine without a model hold "unknown", which names no model.
QString engineTitle(const QString &engineName, const QString &modelName);

// The ISO code of the language with this display name; English when the list has none.
QString languageIsoCode(const QString &languageName);

// The line a details panel shows for a record whose results cannot be read.
QWidget *unreadableNotice(QWidget *parent);
// The small header of a details panel: icon, heading, the time as given and the red delete
// button.
QWidget *detailsHeader(const QString &icon, const QColor &iconColor, const QString &heading,
                       const QString &time, const QString &deleteTooltip,
                       std::function<void()> onDelete, QWidget *parent);
// A tinted section of a details panel: icon and title (with the language name on the right
// when given), the text as selectable text, a speak chip (when `speak` is given) and a copy
// chip. A learning tag follows the language name for a learning-mode answer.
QWidget *textSection(const QString &icon, const QColor &accent, const QString &title,
                     const QString &text, std::function<void()> speak, const QString &languageName,
                     QWidget *parent, bool learningTag = false);
// A learning-mode entry's study, drawn as on the translate page: the learning-mode badge and,
// when the entry holds word details, the word study speaking through `speech` (none: silent).
// `languageName` is the display name of the studied text's language.
QWidget *learningContent(const std::optional<WordDetail> &word,
                         const std::optional<QString> &contextSummary, const QString &languageName,
                         const QString &phoneticUs, const QString &phoneticUk,
                         const QString &phonetic, Speech *speech, QWidget *parent);

} // namespace historykit
