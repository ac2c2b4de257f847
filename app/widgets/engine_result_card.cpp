/*
 * Builds the shared frame of a card and keeps its header in step with the provider, while
 * subclasses supply the body and the drawing. Provider signals lead to the frame scheduler, which
 * calls the subclass's refresh(); header texts are updated directly, without waiting for a frame.
 * Expansion is read and changed through the page's hooks alone. A subclass has to call assemble()
 * before anything uses fold(), since the fold does not exist until then.
 */
#include "widgets/engine_result_card.h"

#include "core/host.h"
#include "core/notifier.h"
#include "host_api/clipboard.h"
#include "i18n/translation_lookup.h"
#include "providers/polish_manager_provider.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/engine_icon.h"
#include "widgets/engine_name_column.h"
#include "widgets/fold_box.h"
#include "widgets/loading_dots_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The provider is kept by reference and must outlive the card. Both connections use the card as
// context, so they end with it or in detach().
EngineResultCard::EngineResultCard(Engine engine, PolishManagerProvider &polish,
                                   PolishCardHooks hooks, QWidget *parent)
    : QFrame(parent)
    , m_engine(std::move(engine))
    , m_polish(polish)
    , m_hooks(std::move(hooks))
    , m_icon(new EngineIcon(m_engine, 25, this))
    , m_name(new QLabel(m_engine.name, this))
    , m_dots(new LoadingDotsWidget(this))
    , m_model(new QLabel(modelLine(m_engine), this))
    , m_status(new QLabel(this))
{
    setProperty("engineId", m_engine.id);
    m_name->setObjectName(u"engineName"_s);
    m_name->setTextFormat(Qt::PlainText);
    m_dots->setObjectName(u"engineDots"_s);
    m_model->setObjectName(u"modelLine"_s);
    m_model->setTextFormat(Qt::PlainText);
    // A hidden label takes no row in the layout, so an engine without a model shows its name
    // alone.
    m_model->setVisible(!m_model->text().isEmpty());
    m_status->setObjectName(u"statusIcon"_s);

    connect(&m_polish, &PolishManagerProvider::resultChanged, this,
            [this](const QString &engineId) {
                if (engineId == m_engine.id)
                    schedule();
            });
    // The coarse signal fires for every engine's chunk too: repaint only when this card's values
    // moved (a mode switch, a reset, a cancel).
    connect(&m_polish, &PolishManagerProvider::changed, this, [this] {
        // Runs before the stale check and whatever its outcome, because an edited engine can
        // change the header while the results stay the same.
        followEngine();
        if (isStale())
            schedule();
    });
}

QString EngineResultCard::modelLine(const Engine &engine)
{
    // A model record with an empty name falls through to the custom model.
    if (engine.model && !engine.model->modelName.isEmpty())
        return engine.model->modelName;
    return engine.customModel.value_or(QString());
}

void EngineResultCard::copyText(const QString &text)
{
    if (text.isEmpty())
        return;
    const std::shared_ptr<Clipboard> clipboard = host::plugin<Clipboard>();
    // Without a clipboard from the host the user is told of the failure, and nothing is copied.
    if (!clipboard) {
        Notifier::toast(localizedText(u"copy_failed"_s));
        return;
    }
    clipboard->setText(text);
    Notifier::toast(localizedText(u"copied_to_clipboard"_s));
}

bool EngineResultCard::isExpanded() const
{
    return !m_hooks.isExpanded || m_hooks.isExpanded(m_engine.id);
}

void EngineResultCard::detach()
{
    // A repaint already waiting would still call refresh() after the signals are cut, so it is
    // cancelled too. With the hooks emptied, isExpanded() answers true and the toggles do nothing.
    m_frame.cancel();
    m_polish.disconnect(this);
    m_hooks = {};
}

void EngineResultCard::assemble(const QList<QWidget *> &buttons, QWidget *body)
{
    auto *header = new QWidget(this);
    header->setObjectName(u"cardHeader"_s);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 8, 8);
    headerLayout->setSpacing(8);
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (QWidget *widget : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_name),
                            static_cast<QWidget *>(m_dots), static_cast<QWidget *>(m_model),
                            static_cast<QWidget *>(m_status)})
        widget->setParent(header);
    headerLayout->addWidget(m_icon);
    headerLayout->addLayout(engineNameColumn(m_name, m_dots, m_model), 1);
    headerLayout->addWidget(m_status);
    for (QWidget *button : buttons) {
        button->setParent(header);
        headerLayout->addWidget(button);
    }

    // The fold starts in the page's current state, so the hooks must already be in place.
    m_fold = new FoldBox(body, isExpanded(), this);
    m_fold->setObjectName(u"cardFold"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_fold);
}

void EngineResultCard::followEngine()
{
    std::optional<Engine> current = m_polish.currentEngine(m_engine.id);
    // An engine the provider no longer knows keeps its last record on the card.
    if (!current)
        return;
    m_engine = std::move(*current);
    m_icon->setAddress(models::getEngineIconUrl(m_engine));
    if (m_name->text() != m_engine.name) {
        m_name->setText(m_engine.name);
        m_icon->setName(m_engine.name);
    }
    const QString line = modelLine(m_engine);
    if (m_model->text() != line) {
        m_model->setText(line);
        m_model->setVisible(!line.isEmpty());
    }
}

void EngineResultCard::setLoading(bool loading)
{
    m_dots->setVisible(loading);
}

void EngineResultCard::showStatus(Status status)
{
    m_status->setVisible(status != Status::none);
    const QString state = status == Status::failed ? u"failed"_s
            : status == Status::done               ? u"done"_s
                                                   : QString();
    // The pixmap is made only when the state moves to another visible one: done after done keeps
    // it, while done, none, done draws it again, because none stores an empty state.
    if (!state.isEmpty() && m_status->property("state").toString() != state) {
        const bool failed = status == Status::failed;
        m_status->setPixmap(MaterialIcon::pixmap(
                failed ? u"error"_s : u"check_circle"_s,
                theme::color(failed ? theme::colors::error : theme::colors::success), 18,
                devicePixelRatioF()));
    }
    m_status->setProperty("state", state);
}

void EngineResultCard::toggleExpanded()
{
    // Only the page's entry changes here; the caller has to re-read it to move the fold.
    if (m_hooks.toggle)
        m_hooks.toggle(m_engine.id);
}

void EngineResultCard::setExpanded(bool expanded)
{
    if (m_hooks.setExpanded)
        m_hooks.setExpanded(m_engine.id, expanded);
}

void EngineResultCard::showEvent(QShowEvent *event)
{
    // The holder clears its loading flags silently when the page goes out of sight.
    if (isStale())
        schedule();
    QFrame::showEvent(event);
}
