/*
 * Lets the user pick a search engine and stores it on confirmation. The configuration passed in
 * becomes a working copy, held with a flag that tells whether the custom entry is chosen; choosing
 * from the list changes these two, and render() brings the list and the template section in line
 * with them. Nothing is stored before confirm(), which checks a custom template, runs the save
 * coroutine and reports back once that has ended. Cancelling only calls the owner's callback.
 */
#include "pages/settings/quick_search_dialog.h"

#include "core/notifier.h"
#include "i18n/translation_lookup.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/unified_settings_controls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kPlaceholder = u"@(q)"_s;

} // namespace

QuickSearchSettingsDialogContent::QuickSearchSettingsDialogContent(
        SearchEngineConfig config, bool isCustom, std::function<void()> onCancel,
        std::function<void()> onSaved, SaveSearchEngine save, QWidget *parent)
    : QWidget(parent)
    , m_tempConfig(std::move(config))
    , m_isCustom(isCustom)
    , m_onCancel(std::move(onCancel))
    , m_onSaved(std::move(onSaved))
    , m_save(std::move(save))
{
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QString labelStyle = u"QLabel { color: %1; font-size: 13px; font-weight: 600; }"_s.arg(
            theme::cssColor(theme::colors::textPrimary.light));
    auto *engineLabel = new QLabel(localizedText(u"search_engine"_s), this);
    engineLabel->setStyleSheet(labelStyle);
    column->addWidget(engineLabel);
    m_list = new QComboBox(this);
    // The name serves as both the text and the data of an entry, and choose() finds the preset by
    // that data. The custom entry shows a translated text but carries a fixed key, so finding it
    // does not depend on the language.
    for (const SearchEngineConfig &preset : presets())
        m_list->addItem(preset.name, preset.name);
    m_list->addItem(localizedText(u"custom_search_engine"_s), kCustomEntry);
    m_list->setMinimumHeight(36);
    column->addWidget(m_list);

    m_customSection = new QWidget(this);
    auto *custom = new QVBoxLayout(m_customSection);
    custom->setContentsMargins(0, 8, 0, 0);
    custom->setSpacing(8);
    auto *urlLabel = new QLabel(localizedText(u"search_engine_url_template"_s), m_customSection);
    urlLabel->setStyleSheet(labelStyle);
    custom->addWidget(urlLabel);
    m_url = new QLineEdit(m_customSection);
    m_url->setMinimumHeight(36);
    if (m_tempConfig.type == SearchEngineType::custom)
        m_url->setText(m_tempConfig.urlTemplate);
    custom->addWidget(m_url);
    auto *hint = new QLabel(localizedText(u"search_engine_url_template_hint"_s), m_customSection);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setStyleSheet(u"QLabel { color: %1; font-size: 11px; }"_s.arg(
            theme::cssColor(theme::colors::textHint.light)));
    custom->addWidget(hint);
    column->addWidget(m_customSection);

    // The two buttons get no parent here, because create() hands them to the dialog as its
    // actions.
    m_cancelButton = new QPushButton(localizedText(u"cancel"_s));
    m_cancelButton->setFlat(true);
    m_cancelButton->setCursor(Qt::PointingHandCursor);
    m_cancelButton->setStyleSheet(
            u"QPushButton { color: %1; border: none; padding: 8px 16px; }"_s.arg(
                    theme::cssColor(theme::colors::textSecondary.light)));
    connect(m_cancelButton, &QPushButton::clicked, this, &QuickSearchSettingsDialogContent::cancel);
    m_confirmButton = new QPushButton(localizedText(u"ok"_s));
    m_confirmButton->setCursor(Qt::PointingHandCursor);
    m_confirmButton->setStyleSheet(
            u"QPushButton { color: #FFFFFF; background: %1; border: none; border-radius: 8px;"
            " padding: 8px 20px; font-weight: 600; }"_s.arg(
                    theme::cssColor(theme::colors::settingsAccent.light)));
    connect(m_confirmButton, &QPushButton::clicked, this,
            &QuickSearchSettingsDialogContent::confirm);

    // Connected only after the list is filled: the first addItem moves the current index from -1
    // to 0, which would call choose() with the first preset and overwrite the configuration passed
    // in.
    connect(m_list, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            choose(m_list->itemData(index).toString());
    });
    render();
}

QuickSearchSettingsDialogContent::~QuickSearchSettingsDialogContent()
{
    // The actions belong to the dialog; without one they would be left behind.
    for (QPushButton *button : {m_cancelButton.data(), m_confirmButton.data()}) {
        // The pointers turn null when a button is deleted elsewhere, and a button with a parent is
        // left to that parent, so neither is deleted twice.
        if (button && !button->parent())
            delete button;
    }
}

UnifiedDialog *QuickSearchSettingsDialogContent::create(SearchEngineConfig config, bool isCustom,
                                                        std::function<void()> onCancel,
                                                        std::function<void()> onSaved,
                                                        SaveSearchEngine save, QWidget *parent)
{
    auto *content = new QuickSearchSettingsDialogContent(
            std::move(config), isCustom, std::move(onCancel), std::move(onSaved), std::move(save));
    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    auto *icon = new QLabel(title);
    icon->setPixmap(MaterialIcon::pixmap(u"search"_s, theme::colors::settingsAccent.light, 20,
                                         title->devicePixelRatioF()));
    titleRow->addWidget(icon);
    auto *text = new QLabel(localizedText(u"quick_search"_s), title);
    text->setStyleSheet(u"QLabel { font-size: 16px; font-weight: 600; color: %1; }"_s.arg(
            theme::cssColor(theme::colors::textPrimary.light)));
    titleRow->addWidget(text);
    titleRow->addStretch(1);
    return new UnifiedDialog(title, content,
                             {content->m_cancelButton.data(), content->m_confirmButton.data()},
                             parent);
}

QList<SearchEngineConfig> QuickSearchSettingsDialogContent::presets()
{
    return {
            SearchEngineConfig::builtInPreset(),
            {SearchEngineType::preset, u"谷歌"_s, u"https://www.google.com/search?q=@(q)"_s},
            {SearchEngineType::preset, u"必应"_s, u"https://www.bing.com/search?q=@(q)"_s},
            {SearchEngineType::preset, u"搜狗"_s, u"https://www.sogou.com/web?query=@(q)"_s},
    };
}

QString QuickSearchSettingsDialogContent::selectedEntry() const
{
    return m_isCustom ? kCustomEntry : m_tempConfig.name;
}

QString QuickSearchSettingsDialogContent::urlText() const
{
    return m_url->text();
}

void QuickSearchSettingsDialogContent::choose(const QString &entry)
{
    if (entry == kCustomEntry) {
        m_isCustom = true;
        // m_tempConfig still holds the last preset chosen or the configuration the dialog opened
        // with. Only a custom one fills the field: opening with a custom template, picking a
        // preset and returning to custom gives an empty field, since the preset has replaced the
        // template.
        m_url->setText(m_tempConfig.type == SearchEngineType::custom ? m_tempConfig.urlTemplate
                                                                     : QString());
    } else {
        for (const SearchEngineConfig &preset : presets()) {
            if (preset.name == entry) {
                m_tempConfig = preset;
                m_isCustom = false;
            }
        }
    }
    render();
}

void QuickSearchSettingsDialogContent::cancel()
{
    if (m_onCancel)
        m_onCancel();
}

void QuickSearchSettingsDialogContent::confirm()
{
    // The disabled button stops further clicks during a save; the flag also stops direct calls of
    // confirm().
    if (m_saving)
        return;
    SearchEngineConfig config = m_tempConfig;
    if (m_isCustom) {
        const QString urlTemplate = m_url->text().trimmed();
        const SearchEngineConfig candidate{SearchEngineType::custom, QString(), urlTemplate};
        // The tests run from left to right: "abc" is refused for lacking the placeholder before an
        // address is built. The last test fills in "q" as a sample search text and checks the
        // resulting address. A refusal returns before m_saving is set, so the text can be
        // corrected and confirmed again.
        if (urlTemplate.isEmpty() || !urlTemplate.contains(kPlaceholder)
            || !SearchEngineConfig::isWebAddress(candidate.buildUrl(u"q"_s))) {
            if (Notifier *notifier = Notifier::current())
                notifier->showToast(localizedText(u"search_engine_url_template_hint"_s));
            return;
        }
        // Named in the language of this moment; the name does not follow later switches.
        config = {SearchEngineType::custom, localizedText(u"custom_search_engine"_s), urlTemplate};
    }
    m_saving = true;
    m_confirmButton->setEnabled(false);
    // Without a save callback a coroutine that ends at once takes its place, so both cases finish
    // through the same callback below.
    QCoro::connect(
            m_save ? m_save(std::move(config)) : []() -> QCoro::Task<> {
                co_return;
            }(),
            this,
            [this] {
                // Runs only if this content still exists when the save ends, as `this` is the
                // context object. The state is reset before m_onSaved, which is the owner's code
                // and may close the dialog.
                m_saving = false;
                m_confirmButton->setEnabled(true);
                if (m_onSaved)
                    m_onSaved();
            });
}

void QuickSearchSettingsDialogContent::render()
{
    {
        // Without the blocker, setCurrentIndex would emit currentIndexChanged and lead back
        // through choose() into render().
        const QSignalBlocker blocker(m_list);
        // A name that matches no entry gives -1, which leaves the list without a selection.
        m_list->setCurrentIndex(m_list->findData(selectedEntry()));
    }
    // Hiding the section does not clear the field; confirm() reads it only while the custom entry
    // is chosen.
    m_customSection->setVisible(m_isCustom);
}
