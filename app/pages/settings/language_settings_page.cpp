/*
 * Shows one row per interface language and starts the switch when a row is chosen. A click or key
 * press makes a row emit chosen(), the page's choose() looks up the locale under the row's index,
 * and a detached coroutine runs the change callback. The page does not move the selection itself:
 * that happens when the translation lookup reports localeChanged, which refills the texts and
 * works out the selected row again. A switch that changes no locale therefore leaves the old row
 * marked.
 */
#include "pages/settings/language_settings_page.h"

#include "core/clock.h"
#include "core/detach.h"
#include "providers/setting_provider.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/unified_settings_controls.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

struct LanguageChoice
{
    AppLocale locale;
    const char16_t *titleKey;
    const char16_t *subtitleKey;
};

// The index ties table and page together: row i shows the texts of entry i and switches to its
// locale, so reordering this table reorders the rows with it.
const LanguageChoice kChoices[] = {
        {AppLocale{u"zh"_s, u"CN"_s}, u"simplified_chinese", u"default"},
        {AppLocale{u"en"_s, u"US"_s}, u"english", u"english_us"},
};

// With no current locale yet, the Chinese locale's code stands in, so render() has a code to
// compare with in either case.
QString currentLanguageCode()
{
    const std::optional<AppLocale> &current = TranslationLookup::instance().currentLocale();
    return current ? current->languageCode : TranslationLookup::chineseLocale().languageCode;
}

} // namespace

LanguageOption::LanguageOption(QWidget *parent)
    : QFrame(parent)
    , m_title(new QLabel(this))
    , m_subtitle(new QLabel(this))
    , m_check(new QLabel(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    AppTheme::setVariant(this, "settings", u"languageOption"_s);
    for (QLabel *label : {m_title, m_subtitle})
        label->setTextFormat(Qt::PlainText);
    QFont title = m_title->font();
    title.setPixelSize(15);
    title.setWeight(QFont::Bold);
    m_title->setFont(title);
    QFont subtitle = m_subtitle->font();
    subtitle.setPixelSize(13);
    m_subtitle->setFont(subtitle);
    AppTheme::setVariant(m_title, "settings", u"optionTitle"_s);
    AppTheme::setVariant(m_subtitle, "settings", u"optionSubtitle"_s);
    AppTheme::setVariant(m_check, "settings", u"checkMark"_s);
    m_check->setFixedSize(22, 22);
    m_check->setAlignment(Qt::AlignCenter);
    m_check->setPixmap(MaterialIcon::pixmap(u"check"_s, Qt::white, 16, devicePixelRatioF()));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->addLayout(texts, 1);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    setSelected(false);
}

void LanguageOption::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

void LanguageOption::setSelected(bool selected)
{
    m_selected = selected;
    AppTheme::setVariant(this, "selected", selected);
    AppTheme::setVariant(m_title, "selected", selected);
    AppTheme::setVariant(m_subtitle, "selected", selected);
    // Keeps its room so that the texts do not move when the selection does.
    QSizePolicy policy = m_check->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_check->setSizePolicy(policy);
    m_check->setVisible(selected);
}

void LanguageOption::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // so the position is checked: pressing the row, dragging off it and letting go chooses
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT chosen();
}

void LanguageOption::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT chosen();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

// Both parameters are passed by value so that the coroutine frame holds its own copies. After the
// co_await the page that supplied the callback may be gone, and a reference into it would dangle.
QCoro::Task<> switchInterfaceLanguage(std::function<QCoro::Task<Result<void>>(AppLocale)> change,
                                      AppLocale locale)
{
    // Losing the focus while the interface is rebuilt must not hide the window.
    allowAutoHide = false;
    // Starts as a failure, so an empty `change` takes the same path as a switch that failed: a log
    // entry, then the timer that restores auto-hiding.
    Result<void> changed = fail(ErrorKind::Failed, u"no language switch available"_s);
    if (change)
        changed = co_await change(std::move(locale));
    if (!changed)
        qDebug().noquote() << u"切换语言失败: "_s + changed.error().message;
    // A timer, not a suspended coroutine: the program may end meanwhile, and a frame still
    // waiting then is never freed.
    QTimer::singleShot(intervals::scaled(LanguageSettingsPage::kAutoHideDelay), qApp,
                       [] { allowAutoHide = true; });
}

LanguageSettingsPage::LanguageSettingsPage(ChangeLocale changeLocale, QWidget *parent)
    : QWidget(parent)
    , m_changeLocale(std::move(changeLocale))
    , m_title(new UnifiedPageTitle({}, {}))
    , m_section(new UnifiedSectionTitle({}))
{
    auto *container = new UnifiedSettingsContainer;
    container->column()->addWidget(m_title);
    container->column()->addWidget(m_section);
    auto *card = new UnifiedSettingsCard(nullptr, QMargins(16, 16, 16, 16));
    card->column()->setSpacing(12);
    for (qsizetype i = 0; i < qsizetype(std::size(kChoices)); ++i) {
        auto *option = new LanguageOption;
        connect(option, &LanguageOption::chosen, this, [this, i] { choose(int(i)); });
        card->column()->addWidget(option);
        m_options.append(option);
    }
    container->column()->addWidget(card);
    container->column()->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);

    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this, [this] {
        retranslate();
        render();
    });
    // Both calls loop over m_options, so they come after the rows are built; the signal above
    // reports only later changes.
    retranslate();
    render();
}

void LanguageSettingsPage::choose(int index)
{
    // m_options has one row per table entry, so this check also keeps the index inside kChoices.
    if (index < 0 || index >= m_options.size())
        return;
    // The switch outlives the page when the window rebuilds it; it touches no page state.
    core::detach(switchInterfaceLanguage(m_changeLocale, kChoices[index].locale));
}

void LanguageSettingsPage::retranslate()
{
    qDebug().noquote() << u"🌐 LanguageSettingsPage: "_s + localizedText(u"language_settings"_s);
    m_title->setTexts(localizedText(u"language_settings"_s), localizedText(u"set_app_language"_s));
    m_section->setTitle(localizedText(u"interface_language"_s));
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        m_options[i]->setTexts(localizedText(QString::fromUtf16(kChoices[i].titleKey)),
                               localizedText(QString::fromUtf16(kChoices[i].subtitleKey)));
    }
}

void LanguageSettingsPage::render()
{
    const QString code = currentLanguageCode();
    // Only the language code counts, not the country: with en_GB current, the row for en_US is
    // marked. A code found in neither entry leaves both rows unmarked.
    for (qsizetype i = 0; i < m_options.size(); ++i)
        m_options[i]->setSelected(kChoices[i].locale.languageCode == code);
}
