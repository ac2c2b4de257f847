#pragma once

#include "core/result.h"
#include "i18n/translation_lookup.h"

#include <QFrame>
#include <QList>
#include <qcorotask.h>

#include <chrono>
#include <functional>

class QLabel;
class UnifiedPageTitle;
class UnifiedSectionTitle;

// One choice of interface language: title, subtitle and, when selected, a check mark. A click
// or Enter/Space chooses it.
class LanguageOption final : public QFrame
{
    Q_OBJECT

public:
    explicit LanguageOption(QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *checkMark() const { return m_check; }

Q_SIGNALS:
    void chosen();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_selected = false;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_check;
};

// Switches the interface language while the window may not hide itself: `allowAutoHide` is
// cleared before `change` runs and set again kAutoHideDelay after it ended, also after a failure.
// Runs to its end on its own (it holds nothing of a page).
QCoro::Task<> switchInterfaceLanguage(std::function<QCoro::Task<Result<void>>(AppLocale)> change,
                                      AppLocale locale);

// The settings page "/settings/language": the two interface languages, zh_CN and en_US; the
// option of the current language's code is selected. Follows locale changes at once. Owned by the
// settings window; UI thread only.
class LanguageSettingsPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kAutoHideDelay{300};
    using ChangeLocale = std::function<QCoro::Task<Result<void>>(AppLocale)>;

    explicit LanguageSettingsPage(ChangeLocale changeLocale, QWidget *parent = nullptr);

    // The options in display order: Chinese, then English.
    const QList<LanguageOption *> &options() const { return m_options; }
    // Chooses the option at `index`: the same steps whether or not it is selected.
    void choose(int index);

private:
    void retranslate();
    void render();

    ChangeLocale m_changeLocale;
    UnifiedPageTitle *m_title;
    UnifiedSectionTitle *m_section;
    QList<LanguageOption *> m_options;
};
