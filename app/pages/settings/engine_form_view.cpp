// The views of the engine form pane: the empty hint, the company choice and the engine form.

#include "i18n/translation_lookup.h"
#include "pages/settings/engine_form_pane.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/custom_button.h"
#include "widgets/engine_icon.h"
#include "widgets/release_later.h"
#include "widgets/unified_settings_controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

// Returns a label without a parent: the layout it is added to gives it one. The role is a dynamic
// property that a style sheet can select on.
QLabel *text(const QString &value, const char *role)
{
    auto *item = new QLabel(value);
    // Plain text keeps a value with angle brackets or ampersands, such as a company name, from
    // being read as markup.
    item->setTextFormat(Qt::PlainText);
    item->setProperty("role", QString::fromLatin1(role));
    item->setWordWrap(true);
    return item;
}

// An icon that grows in from 0.8 of its size while it fades in, the first time it is shown.
class GrowingIcon : public QWidget
{
public:
    // Prepares the animation without starting it; showEvent does that. Each step of the run from
    // 0.0 to 1.0 is stored in m_progress and asks for a repaint, so paintEvent needs no clock of
    // its own.
    GrowingIcon(QPixmap pixmap, int size, int durationMs)
        : m_pixmap(std::move(pixmap))
    {
        setObjectName(u"growingIcon"_s);
        setFixedSize(size, size);
        m_animation.setDuration(durationMs);
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(1.0);
        m_animation.setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant &value) {
                             m_progress = value.toReal();
                             update();
                         });
    }

    qreal progress() const { return m_progress; }

protected:
    // Starts the animation on the first show alone. When the icon is hidden and shown again,
    // m_started is already set, and it is painted with the progress reached instead of growing in
    // once more.
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (!m_started) {
            m_started = true;
            m_animation.start();
        }
    }

    // Progress drives both opacity and size. Halfway, at 0.5, the icon is half opaque and its
    // scale is 0.8 + 0.2 * 0.5 = 0.9, so a 72 pixel icon is drawn about 65 pixels wide.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_progress);
        const qreal scale = 0.8 + 0.2 * m_progress;
        // The origin moves to the centre before scaling, so that the icon grows outwards from its
        // middle and not from the top left corner.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        // The source is the pixmap's whole area in its own pixels and the target is the widget's
        // square, so a pixmap made for a denser screen still fills exactly this square.
        painter.drawPixmap(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), m_pixmap,
                           QRectF(m_pixmap.rect()));
    }

private:
    QPixmap m_pixmap;
    QVariantAnimation m_animation;
    qreal m_progress = 0.0;
    bool m_started = false;
};

QFrame *card(const char *name, const char *surface = "card")
{
    auto *frame = new QFrame;
    frame->setObjectName(QString::fromLatin1(name));
    frame->setProperty("surface", QString::fromLatin1(surface));
    frame->setAttribute(Qt::WA_StyledBackground);
    return frame;
}

// The button has no text of its own: buildCompanySelection lays an icon and labels on top of it. A
// push button takes its size hint from its text and icon and not from such a layout, so the
// minimum height is what makes room for them.
QPushButton *entryButton(const char *name)
{
    auto *button = new QPushButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("surface", u"card"_s);
    button->setMinimumHeight(64);
    button->setStyleSheet(u"QPushButton { text-align: left; }"_s);
    return button;
}

// No company counts as not Baidu; the test of the optional comes first, so that companyType is
// read only when there is a value.
bool isBaiduType(const std::optional<CompanyData> &company)
{
    return company && (company->companyType == u"baidu"_s || company->companyType == u"baiduai"_s);
}

} // namespace

// Takes the inputs out of the content about to be replaced and makes them hidden children of the
// pane. A widget deletes its children, so an input left inside the old content would be destroyed
// with it, together with its text.
void EngineFormPane::parkFields()
{
    // The six inputs outlive every rebuild of the pane: they keep what was typed.
    for (QLineEdit *edit : {m_nameField, m_appIdField, m_apiKeyField, m_secretKeyField,
                            m_baseUrlField, m_customModelField}) {
        edit->hide();
        edit->setParent(this);
        // buildFormField adds the leading icon and the eye anew at each build, so the old ones
        // must go or they would pile up. The loop runs over the list that actions() returned,
        // which removing an action does not change.
        for (QAction *action : edit->actions()) {
            edit->removeAction(action);
            action->deleteLater();
        }
    }
    // Both pointers lead into the content about to go. Cleared here, they stay null unless
    // buildModelSelector sets them again, and the code that uses them later tests for that.
    m_imageCard = nullptr;
    m_modelBox = nullptr;
}

// Replaces the whole content according to the pane's state. The order matters: the inputs are
// parked first, then the old content is released, and then a builder may put the inputs into the
// new one.
void EngineFormPane::render()
{
    parkFields();
    // Often called from a handler of the content being replaced: it goes on the next turn.
    if (m_content) {
        widgets::releaseLater(m_content, m_layout);
        m_content = nullptr;
    }
    // With no engine being edited and m_showForm off, the hint is shown. With m_showForm on but
    // neither a company nor custom chosen, the choice comes first. An engine being edited leads
    // straight to the form, whatever the other flags say.
    if (!m_editing && !m_showForm)
        m_content = buildEmptyState();
    else if (!m_editing && !m_selectedCompanyId && !m_isCustom)
        m_content = buildCompanySelection();
    else
        m_content = buildForm();
    m_layout->addWidget(m_content);
    // While the pane itself is hidden nothing is shown here: the content then appears together
    // with the pane.
    if (isVisible())
        m_content->show(); // at once, not on the next turn of the loop
}

// The stretches at the top and the bottom share the spare height equally, which keeps the icon,
// the texts and the tip in the vertical middle of the pane.
QWidget *EngineFormPane::buildEmptyState()
{
    auto *page = new QWidget;
    page->setObjectName(u"engineEmptyState"_s);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    constexpr int kIconSize = 72;
    layout->addWidget(
            new GrowingIcon(MaterialIcon::pixmap(u"auto_awesome"_s,
                                                 theme::color(theme::colors::primary), kIconSize),
                            kIconSize, 800),
            0, Qt::AlignHCenter);
    auto *title = text(localizedText(u"select_engine_to_configure"_s), "title");
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *hint = text(localizedText(u"select_engine_hint"_s), "secondary");
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    auto *tip = new QFrame;
    tip->setProperty("tint", u"info"_s);
    tip->setAttribute(Qt::WA_StyledBackground);
    auto *tipRow = new QHBoxLayout(tip);
    tipRow->setContentsMargins(12, 10, 12, 10);
    tipRow->addWidget(
            MaterialIcon::label(u"lightbulb"_s, theme::color(theme::colors::warning), 18));
    tipRow->addWidget(text(u"💡 "_s + localizedText(u"engine_card_tip"_s), "secondary"), 1);
    layout->addSpacing(theme::spacing::l);
    layout->addWidget(tip);
    layout->addStretch();
    return page;
}

// Builds the list from m_companies as it stands now. It does not follow later changes, so the pane
// must be rendered again once the companies have arrived.
QWidget *EngineFormPane::buildCompanySelection()
{
    auto *page = new QWidget;
    page->setObjectName(u"companySelection"_s);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text(u"🏢 "_s + localizedText(u"select_company"_s), "title"));
    layout->addWidget(text(localizedText(u"select_service_provider"_s), "secondary"));
    // While the companies load, the page ends after a loading line; not even the custom entry is
    // offered yet.
    if (m_loadingCompanies) {
        layout->addWidget(text(localizedText(u"loading"_s), "secondary"));
        layout->addStretch();
        return page;
    }
    auto *scroll = new QScrollArea;
    // The list follows the width of the view, so long names wrap instead of asking for a
    // horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport lies between the scroll area and the list, which is why the second selector
    // goes two levels down to make the list's background transparent.
    scroll->setStyleSheet(u"QScrollArea { background: transparent; } QScrollArea > QWidget > "
                          u"QWidget { background: transparent; }"_s);
    auto *list = new QWidget;
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(theme::spacing::s);

    // Lays the row out on the button itself. The leading icon and the title and subtitle labels
    // let the mouse through, so that a press on them reaches the button below and counts as a
    // click on the entry.
    const auto entry = [](QPushButton *button, QWidget *leading, const QString &title,
                          const QString &subtitle) {
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);
        row->addWidget(leading);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = text(title, "heading");
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        // Without a subtitle no second label is made, so no empty line takes up height. The
        // companies pass none; the custom entry has one.
        if (!subtitle.isEmpty()) {
            auto *line = text(subtitle, "caption");
            line->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(line);
        }
        row->addLayout(texts, 1);
        row->addWidget(MaterialIcon::label(u"arrow_forward_ios"_s,
                                           theme::color(theme::colors::textHint), 16));
        leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    };
    // The custom entry does not depend on the list of companies: it comes first even when none of
    // them may be used.
    QPushButton *custom = entryButton("customEntry");
    entry(custom, MaterialIcon::label(u"api"_s, theme::color(theme::colors::primary), 32),
          localizedText(u"custom"_s), localizedText(u"custom_api_address_and_model"_s));
    connect(custom, &QPushButton::clicked, this, &EngineFormPane::chooseCustom);
    entries->addWidget(custom);
    for (const CompanyData &company : m_companies) {
        // A company that users may not create engines for is left out of the choice, though it
        // stays in m_companies.
        if (!company.allowUserCreate)
            continue;
        QPushButton *button = entryButton("companyEntry");
        button->setProperty("companyId", company.id);
        auto *icon = new EngineIcon(company.id, company.companyName, 32);
        icon->setAddress(company.icon);
        entry(button, icon, company.companyName, {});
        // The handler keeps its own copy of the id: company refers to an element of m_companies,
        // which may have changed by the time of the click.
        const QString id = company.id;
        connect(button, &QPushButton::clicked, this, [this, id] { chooseCompany(id); });
        entries->addWidget(button);
    }
    // Takes up the height left over, so that a short list stays at the top instead of spreading
    // its entries out.
    entries->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    return page;
}

// Puts one of the pane's lasting inputs into a new box with a label row above it. The box is the
// input's parent until parkFields takes it back. An empty applyUrl or securityHint leaves its part
// of the row out. obscure, when given, must point to a flag that lives as long as the pane,
// because the eye's handler writes to it later.
QWidget *EngineFormPane::buildFormField(const QString &labelText, QLineEdit *field,
                                        const QString &hint, const QString &iconName,
                                        const QString &applyUrl, bool isPassword, bool *obscure,
                                        const QString &securityHint)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *name = text(labelText, "heading");
    // The label shares its row with a stretch and perhaps a button; with wrapping on it could be
    // squeezed into several lines.
    name->setWordWrap(false);
    top->addWidget(name);
    if (!applyUrl.isEmpty()) {
        auto *apply = new QPushButton(localizedText(u"view_apply_tutorial"_s));
        apply->setObjectName(u"applyTutorialButton"_s);
        apply->setProperty("buttonType", u"text"_s);
        apply->setCursor(Qt::PointingHandCursor);
        apply->setStyleSheet(u"QPushButton { padding: 0px 6px; font-size: 12px; }"_s);
        // The address is captured by value, since the reference passed in ends with this call and
        // the click comes later.
        connect(apply, &QPushButton::clicked, this, [this, applyUrl] { launchUrl(applyUrl); });
        top->addWidget(apply);
    }
    top->addStretch();
    if (!securityHint.isEmpty()) {
        top->addWidget(MaterialIcon::label(u"lock"_s, theme::color(theme::colors::success), 14));
        auto *secure = text(securityHint, "caption");
        secure->setObjectName(u"securityHint"_s);
        top->addWidget(secure, 0);
    }
    layout->addLayout(top);

    // Changing the parent hides a widget, and parkFields had hidden the input as well, hence the
    // show() further down.
    field->setParent(box);
    field->setPlaceholderText(hint);
    // The leading icon is added before the eye. The eye's handler relies on this order when it
    // looks for the last action.
    field->addAction(MaterialIcon::icon(iconName, theme::color(theme::colors::textHint)),
                     QLineEdit::LeadingPosition);
    // The flag, when there is one, decides, so a key that was revealed stays revealed after a
    // rebuild. Without a flag a password input is hidden and gets no eye, and a plain input, with
    // isPassword false, is shown normally.
    const bool hidden = obscure ? *obscure : isPassword;
    field->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    if (isPassword && obscure) {
        QAction *eye =
                field->addAction(MaterialIcon::icon(hidden ? u"visibility_off"_s : u"visibility"_s,
                                                    theme::color(theme::colors::textSecondary)),
                                 QLineEdit::TrailingPosition);
        eye->setObjectName(field->objectName() + u"Eye"_s);
        // Flips the flag of the pane first, then brings the echo mode and the icon in line with
        // it. The typed text is not touched, and no render is needed.
        connect(eye, &QAction::triggered, this, [this, field, obscure] {
            *obscure = !*obscure;
            field->setEchoMode(*obscure ? QLineEdit::Password : QLineEdit::Normal);
            // The eye is found as the last action of the input, because it was added after the
            // leading icon.
            const QList<QAction *> actions = field->actions();
            if (!actions.isEmpty())
                actions.last()->setIcon(
                        MaterialIcon::icon(*obscure ? u"visibility_off"_s : u"visibility"_s,
                                           theme::color(theme::colors::textSecondary)));
        });
    }
    field->show();
    layout->addWidget(field);
    return box;
}

// Offers a company's models, with a free text input below for a model that is not listed. It reads
// m_editing, m_selectedCompanyId, m_selectedModelId and m_companyModels, and sets m_modelBox and
// m_imageCard, which hold until the next parkFields.
QWidget *EngineFormPane::buildModelSelector()
{
    auto *box = new QWidget;
    box->setObjectName(u"modelSelector"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(text(localizedText(u"model"_s), "heading"));
    // A built-in engine shows its model code read-only and ends here. m_modelBox and m_imageCard
    // then stay null, and the custom model input stays parked in the pane.
    if (engine_form::isBuiltIn(m_editing)) {
        auto *readOnly = new QLineEdit(m_editing->model ? m_editing->model->modelCode : QString());
        readOnly->setObjectName(u"builtInModelField"_s);
        readOnly->setProperty("field", u"custom"_s);
        readOnly->setReadOnly(true);
        layout->addWidget(readOnly);
        return box;
    }
    // No company, or one whose models are not stored yet, gives an empty list: the box is still
    // built and shows its placeholder.
    const QList<EngineModel> models =
            m_companyModels.value(m_selectedCompanyId.value_or(QString()));
    m_modelBox = new QComboBox;
    m_modelBox->setObjectName(u"modelBox"_s);
    m_modelBox->setProperty("selector", u"language"_s);
    m_modelBox->setMinimumHeight(44);
    m_modelBox->setMaxVisibleItems(9); // about 400 high
    m_modelBox->setPlaceholderText(localizedText(u"model_selector_hint"_s));
    const QString chosen = m_selectedModelId.value_or(QString());
    int current = -1;
    for (const EngineModel &model : models) {
        QString entry = model.modelCode;
        // A model without an id must not count as chosen: with nothing selected, chosen is empty
        // too, and the two would be equal.
        if (!model.id.isEmpty() && model.id == chosen) {
            entry = u"✓ "_s + entry;
            // The entry is not in the box yet, so the present count is the index it will get. If
            // the second of three models is chosen, one entry has been added by then and current
            // becomes 1.
            current = static_cast<int>(m_modelBox->count());
        }
        if (m_settingType == 0 && model.isRecommended)
            entry += u"  ★ "_s + localizedText(u"recommended"_s);
        // The id travels as the item's data, because the visible text may carry a tick or a star
        // and is no key to the model.
        m_modelBox->addItem(entry, model.id);
    }
    // Set even when nothing matched: -1 leaves the box without a selection, so that the
    // placeholder is shown instead of the first model.
    m_modelBox->setCurrentIndex(current);
    // activated comes from a choice by the user and not from setCurrentIndex, so filling the box
    // does not call chooseModel.
    connect(m_modelBox, &QComboBox::activated, this, [this](int index) {
        if (m_modelBox)
            chooseModel(m_modelBox->itemData(index).toString());
    });
    layout->addWidget(m_modelBox);

    layout->addSpacing(theme::spacing::s);
    layout->addWidget(buildFormField(localizedText(u"custom_model_optional"_s), m_customModelField,
                                     localizedText(u"custom_model_hint"_s), u"edit"_s));
    layout->addWidget(text(localizedText(u"custom_model_description"_s), "caption"));

    m_imageCard = card("imageRecognitionCard", "muted");
    auto *row = new QHBoxLayout(m_imageCard);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(
            MaterialIcon::label(u"image_search"_s, theme::color(theme::colors::primary), 22));
    auto *texts = new QVBoxLayout;
    texts->addWidget(text(localizedText(u"support_image_recognition"_s), "heading"));
    texts->addWidget(text(localizedText(u"support_image_recognition_hint"_s), "caption"));
    row->addLayout(texts, 1);
    // An unset value is shown as off, but m_supportImageRecognition stays unset until the user
    // flips the switch.
    auto *toggle = new UnifiedSwitch(m_supportImageRecognition.value_or(false));
    toggle->setObjectName(u"imageRecognitionSwitch"_s);
    toggle->setCursor(Qt::PointingHandCursor);
    connect(toggle, &UnifiedSwitch::flipped, this, [this, toggle](bool on) {
        m_supportImageRecognition = on;
        toggle->setValue(on);
    });
    row->addWidget(toggle);
    layout->addWidget(m_imageCard);
    // Called only now that the layout has given the card a parent: a widget without one would open
    // as a window of its own when made visible.
    updateImageRecognitionCard();
    return box;
}

// Shows the card while a custom model is typed in; spaces alone count as nothing. The card is null
// whenever the model selector with its box is not on screen, so this may be called in any state of
// the pane.
void EngineFormPane::updateImageRecognitionCard()
{
    if (m_imageCard)
        m_imageCard->setVisible(!m_customModelField->text().trimmed().isEmpty());
}

// Builds the form for creating and for editing alike; m_editing decides on the title of the save
// button, the back button and the delete button. The inputs depend on the kind of engine: custom
// takes a base URL, an API key and a model name, while for the others the company's type picks
// them.
QWidget *EngineFormPane::buildForm()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"engineForm"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; } QScrollArea > QWidget > "
                          u"QWidget { background: transparent; }"_s);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(theme::spacing::l);

    // There may be no company; the header and the type below then fall back to empty strings, and
    // the form is still built.
    const std::optional<CompanyData> company = shownCompany();
    const bool builtIn = engine_form::isBuiltIn(m_editing);

    // The header card.
    QFrame *header = card("formHeader");
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->setSpacing(12);
    if (m_isCustom) {
        headerRow->addWidget(
                MaterialIcon::label(u"api"_s, theme::color(theme::colors::primary), 48));
    } else {
        auto *icon = new EngineIcon(company ? company->id : QString(),
                                    company ? company->companyName : QString(), 48);
        icon->setAddress(company ? company->icon : std::nullopt);
        headerRow->addWidget(icon);
    }
    auto *headerTexts = new QVBoxLayout;
    auto *title = text(m_isCustom ? localizedText(u"custom_engine"_s)
                                  : (company ? company->companyName : QString()),
                       "title");
    title->setObjectName(u"formTitle"_s);
    headerTexts->addWidget(title);
    headerTexts->addWidget(
            text(u"🎯 "_s
                         + localizedText(m_isCustom ? u"configure_custom_engine_params"_s
                                                    : u"configure_engine_params"_s),
                 "secondary"));
    headerRow->addLayout(headerTexts, 1);
    // Going back to the choice makes sense only for a new engine; one being edited keeps its
    // company.
    if (!m_editing) {
        auto *back = new QPushButton(
                MaterialIcon::icon(u"replay"_s, theme::color(theme::colors::textSecondary)), {});
        back->setObjectName(u"formBackButton"_s);
        back->setFlat(true);
        back->setCursor(Qt::PointingHandCursor);
        // Clearing both the company and the custom flag makes render pick the company choice
        // again, since m_showForm stays as it is. The clicked button belongs to the content that
        // render replaces, and so must outlive this call.
        connect(back, &QPushButton::clicked, this, [this] {
            m_selectedCompanyId.reset();
            m_isCustom = false;
            render();
        });
        headerRow->addWidget(back);
    }
    layout->addWidget(header);

    layout->addWidget(buildFormField(localizedText(u"engine_name"_s), m_nameField,
                                     localizedText(u"enter_engine_name"_s), u"badge"_s));
    // Set at each build in both directions: the input is shared, so after a built-in engine it has
    // to be unlocked again for the next one.
    m_nameField->setEnabled(!builtIn);

    const QString applyUrl = company ? company->appidApplyUrl.value_or(QString()) : QString();
    const QString type = company ? company->companyType : QString();
    if (m_isCustom) {
        layout->addWidget(buildFormField(localizedText(u"baseUrl"_s), m_baseUrlField,
                                         localizedText(u"enter_base_url"_s), u"link"_s));
        layout->addWidget(text(localizedText(u"base_url_hint"_s), "caption"));
        layout->addWidget(buildFormField(
                localizedText(u"api_key"_s), m_apiKeyField, localizedText(u"enter_api_key"_s),
                u"key"_s, {}, true, &m_obscureApiKey, localizedText(u"api_key_security_hint"_s)));
        // The same input serves as the optional custom model in buildModelSelector. It can sit in
        // one place at a time, and the two branches never build it together.
        layout->addWidget(buildFormField(localizedText(u"model"_s), m_customModelField,
                                         localizedText(u"enter_model"_s), u"smart_toy"_s));
        layout->addWidget(text(localizedText(u"model_hint"_s), "caption"));
    } else {
        // The company picked by id decides about the app ID input; the shown company is asked only
        // when that id leads to none.
        const std::optional<CompanyData> chosen =
                getCompanyById(m_selectedCompanyId.value_or(QString()));
        if (isBaiduType(chosen) || (!chosen && isBaiduType(company)))
            layout->addWidget(buildFormField(localizedText(u"app_id"_s), m_appIdField,
                                             localizedText(u"enter_app_id"_s), u"fingerprint"_s,
                                             applyUrl, true, &m_obscureAppId));
        // For type baidu the form has an app ID and a secret key but no API key and no model. For
        // baiduai it has an app ID and an API key. Any other type gets an API key and the model
        // selector.
        if (type != u"baidu"_s) {
            layout->addWidget(buildFormField(localizedText(u"api_key"_s), m_apiKeyField,
                                             localizedText(u"enter_api_key"_s), u"key"_s, applyUrl,
                                             true, &m_obscureApiKey,
                                             localizedText(u"api_key_security_hint"_s)));
            if (builtIn)
                layout->addWidget(text(localizedText(u"built_in_model_api_key_hint"_s), "caption"));
        }
        if (type == u"baidu"_s)
            layout->addWidget(buildFormField(localizedText(u"secret_key"_s), m_secretKeyField,
                                             localizedText(u"enter_secret_key"_s), u"password"_s,
                                             {}, true, &m_obscureSecretKey));
        if (type != u"baidu"_s && type != u"baiduai"_s)
            layout->addWidget(buildModelSelector());
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(theme::spacing::m);
    // The delete button is there for a private engine only, and is disabled while a save is under
    // way.
    if (engine_form::isPrivate(m_editing)) {
        auto *remove = new CustomButton(
                localizedText(u"delete_engine"_s), [this] { deleteEngine(); },
                ButtonType::outlined);
        remove->setObjectName(u"deleteEngineButton"_s);
        remove->setEnabled(!m_saving);
        const QString red = theme::cssColor(theme::color(theme::colors::error));
        remove->setStyleSheet(u"QPushButton { color: "_s + red + u"; border-color: "_s + red
                              + u"; }"_s);
        buttons->addWidget(remove, 1);
    }
    // The same call serves a new engine and a changed one; only the caption differs. m_saving is
    // read when the button is built, so a change of it shows after the next render.
    auto *save = new CustomButton(
            localizedText(m_editing ? u"save_changes"_s : u"create_engine"_s),
            [this] { createEngine(); }, ButtonType::primary, m_saving);
    save->setObjectName(u"saveEngineButton"_s);
    // With stretches of 2 and 1 the save button gets about two thirds of the row beside the delete
    // button, and the whole row when it stands alone.
    buttons->addWidget(save, 2);
    layout->addSpacing(theme::spacing::s);
    layout->addLayout(buttons);
    layout->addStretch();
    // Handed over last, with its layout in place: a scroll area expects the layout to be set
    // before the widget is given to it.
    scroll->setWidget(content);
    return scroll;
}
