#include "pages/settings/translate_settings_page.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/notifier.h"
#include "i18n/translation_lookup.h"
#include "pages/settings/engine_form_pane.h"
#include "providers/engines_provider.h"
#include "providers/image_recognition_provider.h"
#include "providers/polish_manager_provider.h"
#include "services/engine_export_service.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/engine_icon.h"
#include "widgets/overlay_notifier.h"
#include "widgets/page_window.h"
#include "widgets/release_later.h"
#include "widgets/unified_settings_controls.h"

#include <QFrame>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

// Scroll areas show the page's own background.
const QString kTransparentScroll = QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: "
        "transparent; }");

constexpr std::chrono::milliseconds kExportToastDuration = std::chrono::seconds(5);

void longToast(const QString &text, std::chrono::milliseconds duration)
{
    if (auto *overlay = dynamic_cast<OverlayNotifier *>(Notifier::current())) {
        overlay->toastOverlay()->showToast(text, duration);
        return;
    }
    Notifier::toast(text);
}

void clearToasts()
{
    if (Notifier *notifier = Notifier::current())
        notifier->clearToasts();
}

// Shows the loading overlay for as long as it lives: the overlay goes even when the page that
// started the call is gone before the answer.
struct LoadingGuard
{
    LoadingGuard()
    {
        if (Notifier *notifier = Notifier::current())
            notifier->showLoading();
    }
    ~LoadingGuard() { finish(); }
    // Hides the overlay now; the guard's end then does nothing.
    void finish() const
    {
        if (m_done)
            return;
        m_done = true;
        if (Notifier *notifier = Notifier::current())
            notifier->hideLoading();
    }
    LoadingGuard(const LoadingGuard &) = delete;
    LoadingGuard &operator=(const LoadingGuard &) = delete;

private:
    mutable bool m_done = false;
};

QLabel *label(const QString &text, const char *role, QWidget *parent = nullptr)
{
    auto *item = new QLabel(text, parent);
    item->setTextFormat(Qt::PlainText);
    item->setProperty("role", QString::fromLatin1(role));
    item->setWordWrap(true);
    return item;
}

// The flip asks; the list's next render shows what was kept.
UnifiedSwitch *makeSwitch(bool on)
{
    auto *toggle = new UnifiedSwitch(on);
    toggle->setCursor(Qt::PointingHandCursor);
    return toggle;
}

// A framed area that reports a click anywhere on it.
class ClickableFrame final : public QFrame
{
public:
    explicit ClickableFrame(std::function<void()> onClick)
        : m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setFrameShape(QFrame::NoFrame);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && m_onClick) {
            const auto onClick = m_onClick; // the click may rebuild (and delete) this frame
            onClick();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

QString cardStyle(const char *name, bool selected)
{
    const QColor border =
            selected ? theme::color(theme::colors::primary) : theme::color(theme::colors::border);
    return u"QFrame#"_s + QString::fromLatin1(name) + u" { background: "_s
            + theme::cssColor(theme::color(theme::colors::surface)) + u"; border: "_s
            + (selected ? u"2px"_s : u"1px"_s) + u" solid "_s + theme::cssColor(border)
            + u"; border-radius: 12px; }"_s;
}

// The tint of an engine's tile, by its type in lower case.
QColor engineColor(const QString &type)
{
    static const QHash<QString, QRgb> colors{
            {u"baidu"_s, 0xFF3385FF},     {u"google"_s, 0xFF4285F4}, {u"openai"_s, 0xFF00A67E},
            {u"anthropic"_s, 0xFFD97706}, {u"deepl"_s, 0xFF0F2B46},  {u"microsoft"_s, 0xFF0078D4},
    };
    return QColor::fromRgba(colors.value(type.toLower(), 0xFF2563EB));
}

// Draws its widget faded in and grown towards its full size: at 0 transparent at 95 % of its
// size, at 1 as it is.
class FadeInEffect final : public QGraphicsEffect
{
public:
    explicit FadeInEffect(qreal progress)
        : m_progress(progress)
    {}
    void setProgress(qreal progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QRectF box(offset, pixmap.deviceIndependentSize());
        const qreal scale = 0.95 + 0.05 * m_progress;
        painter->save();
        painter->setOpacity(painter->opacity() * m_progress);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(box.center());
        painter->scale(scale, scale);
        painter->translate(-box.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_progress;
};

// A card rebuilt for a changed engine goes on with the fade from where its predecessor was.
void fadeCardIn(QWidget *widget, qreal from, std::chrono::milliseconds duration)
{
    auto *effect = new FadeInEffect(from);
    widget->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(widget);
    animation->setStartValue(from);
    animation->setEndValue(1.0);
    animation->setDuration(int(duration.count()));
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &value) { effect->setProgress(value.toReal()); });
    // Drawing through the effect costs an offscreen pass: it goes once the card is in.
    QObject::connect(animation, &QAbstractAnimation::finished, widget,
                     [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

using ImportResult = EngineExportService::ImportResult;

QString importMessage(const ImportResult &result)
{
    if (result.tooLarge)
        return localizedTextWith(
                u"import_failed_file_too_large"_s,
                {{u"size"_s, QString::number(EngineExportService::kMaxImportBytes / 1024 / 1024)},
                 {u"count"_s, QString::number(EngineExportService::kMaxImportEngines)}});
    if (!result.error.isEmpty())
        return localizedTextWith(u"import_failed"_s, {{u"error"_s, result.error}});
    if (result.added > 0)
        return localizedTextWith(u"import_success"_s,
                                 {{u"count"_s, QString::number(result.added)}});
    // Nothing was added because everything is there already: no password or format to blame.
    if (result.added == 0 && result.alreadyStored > 0 && result.failed == 0)
        return localizedTextWith(u"import_failed_engines_exist"_s,
                                 {{u"count"_s, QString::number(result.alreadyStored)}});
    return localizedText(u"import_failed_password_or_format"_s);
}

// What an engine's card shows of it: a card is kept over a render while this stays the same.
QStringList cardLook(const Engine &engine)
{
    return {engine.name,
            engine.type,
            engine.customModel.value_or(QString()),
            engine.model ? engine.model->modelName : QString(),
            engine.model ? u"1"_s : u"0"_s,
            models::getEngineIconUrl(engine).value_or(QString()),
            engine.isBuiltIn.value_or(false) ? u"1"_s : u"0"_s};
}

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

TranslateSettingsPage::TranslateSettingsPage(int settingType, TranslateSettingsServices services,
                                             TranslateSettingsHooks hooks, bool embedded,
                                             QWidget *parent)
    : QWidget(parent)
    , m_settingType(settingType >= 0 && settingType <= 2 ? settingType : 0)
    , m_services(std::move(services))
    , m_hooks(std::move(hooks))
    , m_embedded(embedded)
{
    setObjectName(u"translateSettingsPage"_s);
    setProperty("surface", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);

    m_sinceStart.start();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget(this);
    outer->addWidget(m_body);
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The engine list pane.
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(20, 20, 20, 20);
    leftLayout->setSpacing(theme::spacing::m);
    leftLayout->addWidget(label(u"🔧 "_s + localizedText(u"engine_list"_s), "title"));
    static const char *const subtitles[] = {"manage_your_exclusive_translation_engines",
                                            "manage_your_exclusive_polish_engines",
                                            "manage_your_exclusive_image_recognition_engines"};
    leftLayout->addWidget(
            label(localizedText(QString::fromLatin1(subtitles[m_settingType])), "secondary"));

    auto *actions = new QHBoxLayout;
    auto *group = new QFrame;
    group->setObjectName(u"importExportGroup"_s);
    group->setStyleSheet(
            u"QFrame#importExportGroup { background: "_s
            + theme::cssColor(theme::color(theme::colors::surface)) + u"; border: 1px solid "_s
            + theme::cssColor(theme::color(theme::colors::border)) + u"; border-radius: 8px; }"_s);
    auto *groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);
    const auto groupButton = [this](const char *name, const QString &icon, const QString &text,
                                    void (TranslateSettingsPage::*action)()) {
        auto *button = new QPushButton(
                MaterialIcon::icon(icon, theme::color(theme::colors::textSecondary)), text);
        button->setObjectName(QString::fromLatin1(name));
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        button->setStyleSheet(u"QPushButton { border: none; padding: 6px 12px; color: "_s
                              + theme::cssColor(theme::color(theme::colors::textPrimary))
                              + u"; }"_s);
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    groupLayout->addWidget(groupButton("exportButton", u"download"_s,
                                       localizedText(u"export_engines"_s),
                                       &TranslateSettingsPage::exportEngines));
    auto *divider = new QFrame;
    divider->setFixedWidth(1);
    divider->setStyleSheet(u"background: "_s + theme::cssColor(theme::color(theme::colors::border))
                           + u";"_s);
    groupLayout->addWidget(divider);
    groupLayout->addWidget(groupButton("importButton", u"upload"_s,
                                       localizedText(u"import_engines"_s),
                                       &TranslateSettingsPage::importEngines));
    actions->addWidget(group);
    actions->addStretch();
    auto *newButton =
            new QPushButton(MaterialIcon::icon(u"add"_s, theme::color(theme::colors::primaryText)),
                            localizedText(u"create_new"_s));
    newButton->setObjectName(u"newEngineButton"_s);
    newButton->setProperty("buttonType", u"small"_s);
    newButton->setCursor(Qt::PointingHandCursor);
    connect(newButton, &QPushButton::clicked, this, &TranslateSettingsPage::showNewForm);
    actions->addWidget(newButton);
    leftLayout->addLayout(actions);

    // The user's engines could not be read: said here rather than shown as no engines at all.
    m_storeBanner = new QFrame;
    m_storeBanner->setObjectName(u"storeErrorBanner"_s);
    m_storeBanner->setProperty("settings", u"dangerNote"_s);
    m_storeBanner->setAttribute(Qt::WA_StyledBackground);
    auto *bannerRow = new QHBoxLayout(m_storeBanner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    bannerRow->addWidget(MaterialIcon::label(u"warning"_s, theme::color(theme::colors::error), 18,
                                             m_storeBanner),
                         0, Qt::AlignTop);
    m_storeBannerText = label(QString(), "secondary", m_storeBanner);
    m_storeBannerText->setProperty("settings", u"dangerText"_s);
    bannerRow->addWidget(m_storeBannerText, 1);
    m_storeBanner->hide();
    leftLayout->addWidget(m_storeBanner);

    auto *listScroll = new QScrollArea;
    listScroll->setObjectName(u"engineListScroll"_s);
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setStyleSheet(kTransparentScroll);
    auto *listHolder = new QWidget;
    m_listLayout = new QVBoxLayout(listHolder);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_cardList = new QWidget;
    m_cardList->setObjectName(u"engineList"_s);
    m_cardLayout = new QVBoxLayout(m_cardList);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(16);
    m_cardLayout->addStretch();
    m_listLayout->addWidget(m_cardList);
    m_buildStep = new QTimer(this);
    m_buildStep->setSingleShot(true);
    m_buildStep->setInterval(0);
    connect(m_buildStep, &QTimer::timeout, this, &TranslateSettingsPage::buildCards);
    listScroll->setWidget(listHolder);
    leftLayout->addWidget(listScroll, 1);
    row->addWidget(left, 2);

    auto *line = new QFrame;
    line->setFixedWidth(1);
    line->setStyleSheet(u"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 transparent, "
                        u"stop:0.5 "_s
                        + theme::cssColor(theme::color(theme::colors::border))
                        + u", stop:1 transparent);"_s);
    row->addWidget(line);

    m_form = new EngineFormPane(m_settingType, m_services.engines, m_services.api,
                                {m_hooks.isLoggedIn, m_hooks.openUrl});
    row->addWidget(m_form, 3);
    connect(m_form, &EngineFormPane::editingChanged, this, &TranslateSettingsPage::renderList);
    connect(m_form, &EngineFormPane::saved, this,
            [this](const Engine &engine) { toggleEngineLocalState(engine, true, false); });
    connect(m_form, &EngineFormPane::actionFinished, this, &TranslateSettingsPage::actionFinished);

    connect(&m_services.engines, &EnginesProvider::changed, this,
            &TranslateSettingsPage::renderList);
    if (m_services.polish)
        connect(m_services.polish, &PolishManagerProvider::changed, this,
                &TranslateSettingsPage::renderList);
    if (m_services.recognition)
        connect(m_services.recognition, &ImageRecognitionProvider::changed, this,
                &TranslateSettingsPage::renderList);

    // A page the engine list outlives: the reload finishes without it.
    core::detach(m_services.engines.fetchEngines());
    m_form->loadCompanies();
    if (!m_embedded)
        initWindowManager();
    if (m_settingType == 1 && m_services.polish)
        core::detach(m_services.polish->loadLocalSettings());

    renderList();
}

TranslateSettingsPage::~TranslateSettingsPage() = default;

void TranslateSettingsPage::initWindowManager()
{
    // Applied once this page's route is the current one, never to the page below it.
    PageWindow &window = PageWindow::of(this);
    window.placement = PageWindow::Placement{{1200, 800}, {420, 400}, {2000, 2000}};
    window.skipTaskbar = false;
    window.showOnFirstActivation = true;
    window.preventClose = true;
    window.onClose = [this] {
        onWindowClose();
    };
}

void TranslateSettingsPage::onWindowClose()
{
    if (m_closing)
        return; // on its way out already
    m_closing = true;
    m_body->hide();
    if (m_hooks.goBack)
        m_hooks.goBack();
}

// ---- the list -------------------------------------------------------------------------------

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
        ListRow row{engine, cardLook(engine), {}, {}};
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
    if (row.card->property("selected").toBool() != selected) {
        row.card->setProperty("selected", selected);
        row.card->setStyleSheet(cardStyle("engineCard", selected));
    }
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
    auto *card = new ClickableFrame([this, id] {
        if (const Engine *listed = listedEngine(id))
            m_form->editEngine(*listed);
    });
    card->setObjectName(u"engineCard"_s);
    card->setProperty("engineId", engine.id);
    const std::optional<Engine> &editing = m_form->editingEngine();
    const bool selected = editing && editing->id == engine.id;
    card->setProperty("selected", selected);
    card->setStyleSheet(cardStyle("engineCard", selected));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto *tile = new QFrame;
    tile->setFixedSize(56, 56);
    QColor tint = engineColor(engine.type);
    tile->setProperty("tileColor", tint.name());
    tint.setAlpha(30);
    tile->setStyleSheet(u"background: "_s + theme::cssColor(tint) + u"; border-radius: 12px;"_s);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(8, 8, 8, 8);
    tileLayout->addWidget(new EngineIcon(engine, 40), 0, Qt::AlignCenter);
    row->addWidget(tile);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = label(engine.name, "heading");
    name->setWordWrap(false);
    texts->addWidget(name);
    const QString custom = engine.customModel.value_or(QString());
    if (engine.model || !custom.isEmpty()) {
        auto *modelRow = new QHBoxLayout;
        modelRow->setSpacing(4);
        modelRow->addWidget(MaterialIcon::label(u"smart_toy"_s,
                                                theme::color(theme::colors::textSecondary), 14));
        const QString text = !custom.isEmpty() ? custom : engine.model->modelName;
        auto *model = label(text, "caption");
        model->setWordWrap(false);
        model->setMinimumWidth(20);
        model->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        model->setText(model->fontMetrics().elidedText(text, Qt::ElideRight, 220));
        modelRow->addWidget(model, 1);
        texts->addLayout(modelRow);
    }
    row->addLayout(texts, 1);

    auto *side = new QVBoxLayout;
    if (engine.isBuiltIn.value_or(false)) {
        auto *badge = label(u"✓ "_s + localizedText(u"built_in"_s), "caption");
        badge->setObjectName(u"builtInBadge"_s);
        badge->setWordWrap(false);
        badge->setStyleSheet(u"color: "_s + theme::cssColor(theme::color(theme::colors::warning))
                             + u"; font-weight: 600;"_s);
        side->addWidget(badge, 0, Qt::AlignRight);
    }
    toggle = makeSwitch(engineSwitchState(engine));
    toggle->setObjectName(u"engineSwitch"_s);
    connect(toggle, &UnifiedSwitch::flipped, this, [this, id](bool on) {
        if (const Engine *listed = listedEngine(id))
            toggleEngineLocalState(*listed, on);
    });
    side->addWidget(toggle, 0, Qt::AlignRight);
    row->addLayout(side);
    fadeInOnce(card, engine.id);
    return card;
}

QWidget *TranslateSettingsPage::buildBuiltInTile()
{
    const bool local =
            !m_services.recognition || !m_services.recognition->selectedImageRecognitionEngine();
    auto *card = new ClickableFrame([this] { chooseBuiltInRecognition(); });
    card->setObjectName(u"builtInOcrTile"_s);
    card->setStyleSheet(cardStyle("builtInOcrTile", local));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *tile = new QLabel;
    tile->setFixedSize(56, 56);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcon::pixmap(u"photo"_s, theme::color(theme::colors::success), 32));
    tile->setStyleSheet(u"background: "_s
                        + theme::cssColor(theme::color(theme::colors::successTint))
                        + u"; border-radius: 12px;"_s);
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(localizedText(u"built_in_image_ocr"_s), "heading"));
    texts->addWidget(label(localizedText(u"built_in_ocr_description"_s), "caption"));
    row->addLayout(texts, 1);
    UnifiedSwitch *toggle = makeSwitch(local);
    toggle->setObjectName(u"builtInOcrSwitch"_s);
    connect(toggle, &UnifiedSwitch::flipped, this, [this](bool on) {
        if (on)
            chooseBuiltInRecognition();
        else
            renderList(); // turning local recognition off alone chooses nothing
    });
    row->addWidget(toggle);
    fadeInOnce(card, u"builtInOcrTile"_s);
    return card;
}

void TranslateSettingsPage::chooseBuiltInRecognition()
{
    if (m_services.recognition)
        m_services.recognition->setSelectedImageRecognitionEngine(std::nullopt);
    renderList();
}

void TranslateSettingsPage::toggleEngineLocalState(const Engine &engine, bool value, bool isToast)
{
    const auto countOn = [](const QMap<QString, bool> &states) {
        return static_cast<int>(std::count(states.cbegin(), states.cend(), true));
    };
    if (m_settingType == 2) {
        if (m_services.recognition)
            m_services.recognition->setSelectedImageRecognitionEngine(
                    value ? std::optional<Engine>(engine) : std::nullopt);
    } else if (m_settingType == 1) {
        if (m_services.polish
            && (!value || countOn(m_services.polish->engineStates()) < kMaxEnabledEngines))
            m_services.polish->updateLocalPolishEngineState(engine, value);
        else if (isToast)
            Notifier::toast(localizedText(u"max_5_translation_engines"_s));
    } else {
        if (!value || countOn(m_services.engines.localEngineStates()) < kMaxEnabledEngines)
            m_services.engines.updateLocalEngineStates(engine, value);
        else if (isToast)
            Notifier::toast(localizedText(u"max_5_translation_engines"_s));
    }
    // Shows the state held, also when the change was refused.
    QMetaObject::invokeMethod(this, &TranslateSettingsPage::renderList, Qt::QueuedConnection);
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
        fadeCardIn(widget, qreal(shown) / qreal(total), std::chrono::milliseconds(total - shown));
}

// ---- the form -------------------------------------------------------------------------------

void TranslateSettingsPage::showNewForm()
{
    m_form->showNewForm();
}

// ---- import and export -----------------------------------------------------------------------

void TranslateSettingsPage::exportEngines()
{
    if (!m_services.exporter || !m_hooks.askPassword)
        return;
    QCoro::connect(m_hooks.askPassword(true), this, [this](const std::optional<QString> &password) {
        if (!password || password->isEmpty()) {
            Q_EMIT actionFinished();
            return;
        }
        auto loading = std::make_shared<LoadingGuard>();
        QCoro::connect(m_services.exporter->exportEngines(*password), this,
                       [this, loading](const EngineExportService::ExportResult &result) {
                           loading->finish();
                           clearToasts();
                           using Outcome = EngineExportService::ExportOutcome;
                           switch (result.outcome) {
                           case Outcome::Written:
                               longToast(localizedTextWith(u"export_success"_s,
                                                           {{u"path"_s, result.path}}),
                                         kExportToastDuration);
                               break;
                           case Outcome::NothingToExport:
                               Notifier::toast(localizedText(u"export_failed_no_engines"_s));
                               break;
                           case Outcome::Cancelled:
                               break;
                           case Outcome::Failed:
                               Notifier::toast(localizedTextWith(u"export_failed"_s,
                                                                 {{u"error"_s, result.error}}));
                               break;
                           }
                           Q_EMIT actionFinished();
                       });
    });
}

void TranslateSettingsPage::importEngines()
{
    if (!m_services.exporter || !m_hooks.askPassword)
        return;
    QCoro::connect(m_services.exporter->pickJsonFile(), this,
                   [this](const std::optional<QString> &path) {
                       if (path)
                           importFile(*path);
                       else
                           Q_EMIT actionFinished();
                   });
}

void TranslateSettingsPage::importFile(const QString &path)
{
    QCoro::connect(m_hooks.askPassword(false), this,
                   [this, path](const std::optional<QString> &password) {
                       if (!password || password->isEmpty()) {
                           Q_EMIT actionFinished();
                           return;
                       }
                       auto loading = std::make_shared<LoadingGuard>();
                       QCoro::connect(m_services.exporter->importEngines(path, *password), this,
                                      [this, loading](const ImportResult &result) {
                                          loading->finish();
                                          clearToasts();
                                          Notifier::toast(importMessage(result));
                                          renderList();
                                          Q_EMIT actionFinished();
                                      });
                   });
}
