// The engine list of the engine page: what it lists for the use, the cards matched to the engines
// from render to render, and the cards built in steps that leave the interface its turns: first
// those of the rows in sight, then the rest. Every engine has its row in the card column from
// the start, so the list scrolls over all of them while their cards are still being built.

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

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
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
    QList<QFrame *> dropped;
    for (ListRow &row : m_rows) {
        if (!row.card)
            continue;
        if (kept.contains(row.engine.id))
            dropped.append(row.card);
        else
            kept.insert(row.engine.id, row);
    }
    QList<ListRow> rows;
    rows.reserve(engines.size());
    for (const Engine &engine : engines) {
        ListRow row{engine, engine_cards::cardLook(engine), {}, {}};
        const auto old = kept.find(engine.id);
        if (old != kept.end()) {
            if (old->look == row.look && old->card) {
                row.card = old->card;
                row.toggle = old->toggle;
            } else {
                dropped.append(old->card);
            }
            kept.erase(old);
        }
        rows.append(std::move(row));
    }
    for (const ListRow &gone : std::as_const(kept))
        dropped.append(gone.card);
    m_rows = std::move(rows);

    // The kept cards in their new rows; the rows of new engines wait for their cards.
    QList<std::pair<int, QWidget *>> placed;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].card)
            placed.append({i, m_rows[i].card});
    }
    m_columnLayout->setRows(int(m_rows.size()), placed);
    for (QFrame *card : std::as_const(dropped))
        dropWidget(card);
    // Tab follows the new order too.
    UnifiedSwitch *previous = nullptr;
    for (const ListRow &row : std::as_const(m_rows)) {
        if (!row.toggle)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, row.toggle);
        previous = row.toggle;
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

std::pair<int, int> TranslateSettingsPage::shownBand(int screens) const
{
    const QWidget *viewport = m_listScroll->viewport();
    // Before the page is first laid out its list will show the top, as high as the page.
    const int height = viewport->isVisible() ? viewport->height()
                                             : std::max(viewport->height(), this->height());
    const int top = m_cardColumn->mapFrom(viewport, QPoint(0, 0)).y();
    return {top - screens * height, top + height - 1 + screens * height};
}

void TranslateSettingsPage::buildShownCards()
{
    if (m_cardList->isHidden() || m_rows.isEmpty())
        return;
    // The height of a row comes from a card: the first one is built before any is placed.
    if (m_columnLayout->emptyRowHeight() == 0 && !m_rows.first().card)
        buildCard(0, true);
    // A row more on either side: Tab from the last card in sight goes on to the next.
    const int row = m_columnLayout->emptyRowHeight() + m_columnLayout->spacing();
    const auto [top, bottom] = shownBand(0);
    const auto [first, last] = m_columnLayout->rowsIn(top - row, bottom + row);
    for (int i = first; i <= last; ++i) {
        if (!m_rows[i].card)
            buildCard(i, true);
    }
}

void TranslateSettingsPage::buildCards()
{
    m_buildStep->stop();
    if (m_cardList->isHidden())
        return; // the list shows a text meanwhile; its next render builds the cards
    QElapsedTimer step;
    step.start();
    // What the list shows goes first and whole: these are the cards the user is looking for.
    buildShownCards();
    const qint64 budget = intervals::scaled(kListStepBudget).count();
    const auto [top, bottom] = shownBand(1);
    const auto [first, last] = m_columnLayout->rowsIn(top, bottom);
    int built = 0;
    // False once the step's time is up; the next step goes on.
    const auto build = [&](int i) {
        if (m_rows[i].card)
            return true;
        if (built > 0 && step.elapsed() >= budget) {
            m_buildStep->start();
            return false;
        }
        buildCard(i, false);
        ++built;
        return true;
    };
    for (int i = first; i <= last; ++i) {
        if (!build(i))
            return;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!build(i))
            return;
    }
}

void TranslateSettingsPage::buildCard(int index, bool shown)
{
    ListRow &row = m_rows[index];
    UnifiedSwitch *toggle = nullptr;
    row.card = buildEngineCard(row.engine, shown, toggle);
    row.toggle = toggle;
    m_columnLayout->setCard(index, row.card);
    if (m_cardColumn->isVisible())
        row.card->show(); // costs its polish in this step, not all at once later
    placeInTabOrder(index);
}

void TranslateSettingsPage::placeInTabOrder(int index)
{
    UnifiedSwitch *toggle = m_rows[index].toggle;
    for (int i = index - 1; i >= 0; --i) {
        if (m_rows[i].toggle) {
            QWidget::setTabOrder(m_rows[i].toggle, toggle);
            return;
        }
    }
    // The first card built of those above another: before that one's switch.
    for (int i = index + 1; i < m_rows.size(); ++i) {
        if (UnifiedSwitch *next = m_rows[i].toggle) {
            QWidget *before = next->previousInFocusChain();
            while (before != next && before->focusPolicy() == Qt::NoFocus)
                before = before->previousInFocusChain();
            if (before != next && before != toggle)
                QWidget::setTabOrder(before, toggle);
            return;
        }
    }
}

bool TranslateSettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_listScroll->viewport() && event->type() == QEvent::Resize)
        buildShownCards();
    return QWidget::eventFilter(watched, event);
}

const Engine *TranslateSettingsPage::listedEngine(const QString &id) const
{
    const auto row = std::ranges::find(m_rows, id, [](const ListRow &r) { return r.engine.id; });
    return row != m_rows.end() ? &row->engine : nullptr;
}

QFrame *TranslateSettingsPage::buildEngineCard(const Engine &engine, bool shown,
                                               UnifiedSwitch *&toggle)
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
            toggle, m_cardColumn);
    if (shown)
        fadeInOnce(card, engine.id);
    else
        shownWithoutFade(engine.id);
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

void TranslateSettingsPage::shownWithoutFade(const QString &key)
{
    if (!m_firstShown.contains(key))
        m_firstShown.insert(key, m_sinceStart.elapsed() - kFadeInDuration.count());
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
