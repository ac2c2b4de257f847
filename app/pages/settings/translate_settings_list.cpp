// The engine list of the engine page: what it lists for the use, the cards matched to the engines
// from render to render, and the cards built in steps that leave the interface its turns.

#include "core/clock.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/engine_cards.h"
#include "pages/settings/engine_form_pane.h"
#include "pages/settings/translate_settings_page.h"
#include "providers/engines_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/polish_manager_provider.h"
#include "widgets/release_later.h"
#include "widgets/unified_settings_controls.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using engine_cards::label;

namespace {

// Takes a widget out of the list at once; it is freed on a later turn (it may be the one whose
// handler asked for the render).
void dropWidget(QWidget *widget)
{
    if (!widget)
        return;
    if (QLayout *layout = widget->parentWidget() ? widget->parentWidget()->layout() : nullptr)
        layout->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

void clearLayout(QVBoxLayout *layout, QWidget *&content)
{
    if (content) {
        widgets::releaseLater(content, layout);
        content = nullptr;
    }
}

} // namespace

QList<Engine> TranslateSettingsPage::listedEngines() const
{
    switch (m_settingType) {
    case 1:
        return m_services.engines.availableEnginesWithPolishing();
    case 2:
        return m_services.engines.availableEnginesWithImageRecognition();
    default:
        return m_services.engines.engines();
    }
}

bool TranslateSettingsPage::engineSwitchState(const Engine &engine) const
{
    switch (m_settingType) {
    case 1:
        return m_services.polish && m_services.polish->engineStates().value(engine.id, false);
    case 2: {
        if (!m_services.recognition)
            return false;
        const std::optional<Engine> &selected =
                m_services.recognition->selectedImageRecognitionEngine();
        return selected && selected->id == engine.id;
    }
    default:
        return m_services.engines.localEngineStates().value(engine.id, false);
    }
}

void TranslateSettingsPage::renderList()
{
    const QString &storeError = m_services.engines.storeError();
    m_storeBannerText->setText(
            localizedTextWith(u"private_engines_unreadable"_s, {{u"error"_s, storeError}}));
    m_storeBanner->setVisible(!storeError.isEmpty());
    clearLayout(m_listLayout, m_listNote);

    const bool loading = m_services.engines.isLoading();
    // While loading, the cards wait hidden: the reload's list usually keeps most of them.
    const QList<Engine> engines = loading ? QList<Engine>() : listedEngines();
    const bool empty = engines.isEmpty() && m_settingType != 2;
    if (!loading)
        syncRows(engines);
    if (loading || empty) {
        m_cardList->hide();
        m_listNote = new QWidget;
        auto *layout = new QVBoxLayout(m_listNote);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        if (loading) {
            layout->addWidget(label(u"✨ "_s + localizedText(u"loading_engines"_s), "secondary"));
        } else if (storeError.isEmpty()) {
            auto *placeholder = label(u"🌟 "_s + localizedText(u"no_engines_yet"_s), "heading");
            placeholder->setObjectName(u"noEnginesLabel"_s);
            placeholder->setAlignment(Qt::AlignCenter);
            layout->addStretch();
            layout->addWidget(placeholder);
            auto *hint = label(localizedText(u"create_first_engine"_s), "secondary");
            hint->setAlignment(Qt::AlignCenter);
            layout->addWidget(hint);
        }
        layout->addStretch();
        m_listLayout->addWidget(m_listNote);
        if (isVisible())
            m_listNote->show(); // at once, not on the next turn of the loop
        return;
    }

    m_cardList->show();
    if (m_settingType == 2) {
        dropWidget(m_builtInTile);
        m_builtInTile = buildBuiltInTile();
        m_cardLayout->insertWidget(0, m_builtInTile);
        if (m_cardList->isVisible())
            m_builtInTile->show(); // at once, not on the next turn of the loop
    }
    buildCards();
}

void TranslateSettingsPage::syncRows(const QList<Engine> &engines)
{
    QHash<QString, ListRow> kept;
    for (ListRow &row : m_rows) {
        if (!row.card)
            continue;
        if (kept.contains(row.engine.id))
            dropWidget(row.card);
        else
            kept.insert(row.engine.id, row);
    }
    QList<ListRow> rows;
    rows.reserve(engines.size());
    QList<QFrame *> keptOrder;
    for (const Engine &engine : engines) {
        ListRow row{engine, engine_cards::cardLook(engine), {}, {}};
        const auto old = kept.find(engine.id);
        if (old != kept.end()) {
            if (old->look == row.look && old->card) {
                row.card = old->card;
                row.toggle = old->toggle;
                keptOrder.append(row.card);
            } else {
                dropWidget(old->card);
            }
            kept.erase(old);
        }
        rows.append(std::move(row));
    }
    for (const ListRow &gone : std::as_const(kept))
        dropWidget(gone.card);
    m_rows = std::move(rows);

    // The kept cards in the new order, should it have changed; new ones go between them later.
    QList<QFrame *> shown;
    for (int i = 0; i < m_cardLayout->count(); ++i) {
        if (auto *card = qobject_cast<QFrame *>(m_cardLayout->itemAt(i)->widget());
            card && card != m_builtInTile)
            shown.append(card);
    }
    if (shown != keptOrder) {
        for (QFrame *card : std::as_const(keptOrder))
            m_cardLayout->removeWidget(card);
        const int first = m_builtInTile ? 1 : 0;
        for (int i = 0; i < keptOrder.size(); ++i)
            m_cardLayout->insertWidget(first + i, keptOrder[i]);
    }
    for (const ListRow &row : std::as_const(m_rows)) {
        if (row.card)
            updateCard(row);
    }
}

void TranslateSettingsPage::updateCard(const ListRow &row) const
{
    const std::optional<Engine> &editing = m_form->editingEngine();
    const bool selected = editing && editing->id == row.engine.id;
    if (row.card->property("selected").toBool() != selected)
        engine_cards::setSelected(row.card, "engineCard", selected);
    if (row.toggle)
        row.toggle->setValue(engineSwitchState(row.engine));
}

void TranslateSettingsPage::buildCards()
{
    m_buildStep->stop();
    if (m_cardList->isHidden())
        return; // the list shows a text meanwhile; its next render builds the cards
    QElapsedTimer step;
    step.start();
    int position = m_builtInTile ? 1 : 0;
    int built = 0;
    for (ListRow &row : m_rows) {
        if (!row.card) {
            if (built > 0 && step.elapsed() >= intervals::scaled(kListStepBudget).count()) {
                m_buildStep->start();
                return;
            }
            UnifiedSwitch *toggle = nullptr;
            row.card = buildEngineCard(row.engine, toggle);
            row.toggle = toggle;
            m_cardLayout->insertWidget(position, row.card);
            if (m_cardList->isVisible())
                row.card->show(); // costs its polish in this step, not all at once later
            ++built;
        }
        ++position;
    }
}

const Engine *TranslateSettingsPage::listedEngine(const QString &id) const
{
    const auto row = std::ranges::find(m_rows, id, [](const ListRow &r) { return r.engine.id; });
    return row != m_rows.end() ? &row->engine : nullptr;
}

QFrame *TranslateSettingsPage::buildEngineCard(const Engine &engine, UnifiedSwitch *&toggle)
{
    // A kept card serves later renders: its handlers act on the engine as listed then.
    const QString id = engine.id;
    const std::optional<Engine> &editing = m_form->editingEngine();
    QFrame *card = engine_cards::engineCard(
            engine, editing && editing->id == engine.id, engineSwitchState(engine),
            [this, id] {
                if (const Engine *listed = listedEngine(id))
                    m_form->editEngine(*listed);
            },
            [this, id](bool on) {
                if (const Engine *listed = listedEngine(id))
                    toggleEngineLocalState(*listed, on);
            },
            toggle);
    fadeInOnce(card, engine.id);
    return card;
}

QWidget *TranslateSettingsPage::buildBuiltInTile()
{
    const bool local =
            !m_services.recognition || !m_services.recognition->selectedImageRecognitionEngine();
    QFrame *card = engine_cards::builtInOcrTile(
            local, [this] { chooseBuiltInRecognition(); },
            [this](bool on) {
                if (on)
                    chooseBuiltInRecognition();
                else
                    renderList(); // turning local recognition off alone chooses nothing
            });
    fadeInOnce(card, u"builtInOcrTile"_s);
    return card;
}

void TranslateSettingsPage::fadeInOnce(QWidget *widget, const QString &key)
{
    const qint64 now = m_sinceStart.elapsed();
    auto first = m_firstShown.constFind(key);
    if (first == m_firstShown.cend())
        first = m_firstShown.insert(key, now);
    const qint64 shown = now - *first;
    const qint64 total = kFadeInDuration.count();
    if (shown < total)
        engine_cards::fadeIn(widget, qreal(shown) / qreal(total),
                             std::chrono::milliseconds(total - shown));
}
