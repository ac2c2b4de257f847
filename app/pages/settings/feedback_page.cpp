/*
 * Shows a form for sending feedback and a list of the user's earlier records, as two tabs under a
 * success banner that hides itself. Loading fills m_feedbacks and renderList() turns that state
 * into one of three list pages: loading, empty or cards. A successful submit clears the form,
 * reloads the list, and only then switches tab, shows the banner and releases the button. Fixed
 * texts carry their translation key in the "textKey" property, so a language change can look them
 * up again, while the cards are rebuilt. The network replies arrive through QCoro::connect with
 * the page as context.
 */
#include "pages/settings/feedback_page.h"

#include "core/clock.h"
#include "desktop/helper.h"
#include "i18n/translation_lookup.h"
#include "services/feedback_service.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/custom_button.h"
#include "widgets/custom_text_field.h"
#include "widgets/loading_dots_widget.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// How long the success banner stays up, before showSuccessBanner() passes it through
// intervals::scaled().
constexpr std::chrono::milliseconds kBannerTime{3000};
// The largest distance from 1970 a date may have, in milliseconds (100 million days).
constexpr qint64 kDateRangeMs = 8'640'000'000'000'000;

// A label whose text is a translation key, looked up again on each language change.
QLabel *keyed(const QString &key, const char *role, QWidget *parent)
{
    // The key stays on the label as a dynamic property, which the localeChanged handler in the
    // constructor reads to replace the text. A label built without it keeps its old language until
    // it is rebuilt.
    auto *label = new QLabel(localizedText(key), parent);
    label->setProperty("textKey", key);
    AppTheme::setVariant(label, "role", QString::fromLatin1(role));
    label->setWordWrap(true);
    return label;
}

// Turns a field without a text value into an empty string, so buildCard() needs one isEmpty() test
// to leave out the contact or reply block.
QString recordText(const Json &record, const char *key)
{
    return json::string(record, key).value_or(QString());
}

// Maps a key from statusKey() to the style variant of the badge. Whatever is neither "replied" nor
// "pending", such as "unknown", gets the neutral look.
QString badgeOf(const QString &statusKey)
{
    if (statusKey == u"replied"_s)
        return u"success"_s;
    return statusKey == u"pending"_s ? u"warning"_s : u"neutral"_s;
}

} // namespace

FeedbackPage::FeedbackPage(ApiClient &client, QWidget *parent)
    : QWidget(parent)
    , m_client(client)
{
    // A plain QWidget subclass does not paint a style-sheet background unless this attribute is
    // set, so the backdrop variant below depends on it.
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setVariant(this, "settings", u"backdrop"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(theme::spacing::xl, theme::spacing::xl, theme::spacing::xl,
                               theme::spacing::xl);
    column->setSpacing(theme::spacing::l);

    m_banner = new QFrame(this);
    AppTheme::setVariant(m_banner, "banner", u"success"_s);
    auto *bannerColumn = new QVBoxLayout(m_banner);
    bannerColumn->setContentsMargins(theme::spacing::l, theme::spacing::m, theme::spacing::l,
                                     theme::spacing::m);
    m_bannerTitle = keyed(u"submit_success"_s, "heading", m_banner);
    m_bannerText = keyed(u"feedback_submitted_notice"_s, "secondary", m_banner);
    bannerColumn->addWidget(m_bannerTitle);
    bannerColumn->addWidget(m_bannerText);
    // Hidden explicitly, since a child widget would otherwise appear together with the page. Only
    // showSuccessBanner() brings it up, and the single-shot timer takes it down again.
    m_banner->hide();
    m_bannerTimer = new QTimer(this);
    m_bannerTimer->setSingleShot(true);
    connect(m_bannerTimer, &QTimer::timeout, m_banner, &QWidget::hide);
    column->addWidget(m_banner);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(MaterialIcon::pixmap(u"feedback"_s, theme::color(theme::colors::settingsAccent),
                                         28, devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(keyed(u"feedback"_s, "title", this), 1);
    column->addLayout(header);

    auto *tabBar = new QFrame(this);
    AppTheme::setVariant(tabBar, "surface", u"card"_s);
    auto *tabRow = new QHBoxLayout(tabBar);
    tabRow->setContentsMargins(6, 6, 6, 6);
    tabRow->setSpacing(6);
    const auto tabButton = [this, tabBar, tabRow](const QString &key, Tab tab) {
        auto *button = new QPushButton(localizedText(key), tabBar);
        button->setProperty("textKey", key);
        AppTheme::setVariant(button, "buttonType", u"chip"_s);
        button->setCheckable(true);
        button->setMinimumHeight(36);
        connect(button, &QPushButton::clicked, this, [this, tab] { setCurrentTab(tab); });
        tabRow->addWidget(button, 1);
        return button;
    };
    m_submitTabButton = tabButton(u"submit_feedback"_s, SubmitTab);
    m_listTabButton = tabButton(u"my_feedback"_s, ListTab);
    column->addWidget(tabBar);

    // The stack must exist before the two build calls, because both use m_tabs as a parent. Their
    // order gives the submit tab index 0 and the list tab index 1; currentTab() casts that index
    // to Tab and setCurrentTab() passes a Tab as the index, so the order has to match the enum.
    m_tabs = new QStackedWidget(this);
    m_tabs->addWidget(buildSubmitTab());
    m_tabs->addWidget(buildListTab());
    column->addWidget(m_tabs, 1);

    // The search is recursive, so it reaches the labels and buttons of both tabs, whichever is
    // showing. The two text fields and the submit button are set by hand because they carry no
    // "textKey".
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this, [this] {
        for (QLabel *label : findChildren<QLabel *>()) {
            const QString key = label->property("textKey").toString();
            if (!key.isEmpty())
                label->setText(localizedText(key));
        }
        for (QPushButton *button : findChildren<QPushButton *>()) {
            const QString key = button->property("textKey").toString();
            if (!key.isEmpty())
                button->setText(localizedText(key));
        }
        m_content->setHintText(localizedText(u"feedback_content_placeholder"_s));
        m_contact->setHintText(localizedText(u"contact_placeholder"_s));
        m_submit->setLabel(localizedText(u"submit_feedback"_s));
        // Cards also hold text without a key, such as the reply time joined to its date, so they
        // are built anew. This puts each card back to its initial open or closed state.
        renderList();
    });
    // Both calls need the widgets built above: renderTabs() reads the current index, and
    // loadFeedbacks() switches the list to its loading page at once.
    renderTabs();
    loadFeedbacks();
}

FeedbackPage::~FeedbackPage() = default;

// Returns the message to show, or nullopt when the text is acceptable. The length is measured
// after trimming, so padding with spaces does not help to reach the minimum, and submitFeedback()
// trims the same way before sending.
std::optional<QString> FeedbackPage::validateContent(const QString &text)
{
    const QString trimmed = Helper::trimmed(text);
    if (trimmed.isEmpty())
        return localizedText(u"please_enter_feedback_content"_s);
    if (trimmed.size() < kMinimumContentLength)
        return localizedText(u"feedback_content_min_length"_s);
    return std::nullopt;
}

// Text of exactly kTitleLength characters stays whole. One character more and it is cut to
// kTitleLength plus three dots, so a shortened title is longer than the limit by three.
QString FeedbackPage::cardTitle(const QString &content)
{
    return content.size() > kTitleLength ? content.left(kTitleLength) + u"..."_s : content;
}

// The result serves both as translation key for the badge text and as input to badgeOf(). A
// missing or null status counts as pending, while a number or an unfamiliar string becomes
// "unknown".
QString FeedbackPage::statusKey(const Json &record)
{
    const auto status = record.is_object() ? record.find("status") : record.end();
    if (status == record.end() || status->is_null())
        return u"pending"_s;
    // get_ref() throws when the value has another type, so the type is tested first.
    if (status->is_string()) {
        const std::string &text = status->get_ref<const std::string &>();
        if (text == "pending")
            return u"pending"_s;
        if (text == "replied")
            return u"replied"_s;
    }
    return u"unknown"_s;
}

// Takes milliseconds since the epoch and gives local time to the minute; a value that is not a
// number gives an empty text.
QString FeedbackPage::formatDate(const Json &value)
{
    if (!value.is_number())
        return QString();
    const double ms = value.get<double>();
    // The check comes before the cast because converting a double too large for qint64 is
    // undefined. The limit lies below 2^53, so whole milliseconds compare exactly:
    // 8640000000000000 is still formatted, 8640000000000001 is shown as its digits.
    if (ms > double(kDateRangeMs) || ms < -double(kDateRangeMs))
        return QString::fromStdString(value.dump());
    return QDateTime::fromMSecsSinceEpoch(qint64(ms)).toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

QWidget *FeedbackPage::buildSubmitTab()
{
    auto *scroll = new QScrollArea(m_tabs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(scroll);
    AppTheme::setVariant(form, "settings", u"clear"_s);
    // The viewport is a separate widget between the scroll area and the form, so it needs the
    // variant as well as the form.
    AppTheme::setVariant(scroll->viewport(), "settings", u"clear"_s);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::spacing::m);

    auto *notice = new QFrame(form);
    AppTheme::setVariant(notice, "tint", u"info"_s);
    auto *noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(theme::spacing::l, theme::spacing::m, theme::spacing::l,
                                  theme::spacing::m);
    auto *info = new QLabel(notice);
    info->setPixmap(MaterialIcon::pixmap(u"info_outline"_s, theme::color(theme::colors::primary),
                                         20, devicePixelRatioF()));
    noticeRow->addWidget(info, 0, Qt::AlignTop);
    noticeRow->addWidget(keyed(u"feedback_importance_notice"_s, "secondary", notice), 1);
    column->addWidget(notice);

    column->addWidget(keyed(u"feedback_content_required"_s, "heading", form));
    // The field receives validateContent() as its validator, and submitFeedback() asks the field
    // to validate before it sends anything.
    m_content = new CustomTextField(localizedText(u"feedback_content_placeholder"_s),
                                    &FeedbackPage::validateContent, 6, kContentMaxLength, form);
    column->addWidget(m_content);
    column->addWidget(keyed(u"contact_optional"_s, "heading", form));
    // The empty second argument means no validator: the contact is optional, and submitFeedback()
    // does not validate it.
    m_contact = new CustomTextField(localizedText(u"contact_placeholder"_s), {}, 1,
                                    kContactMaxLength, form);
    column->addWidget(m_contact);
    column->addSpacing(theme::spacing::s);
    m_submit = new CustomButton(
            localizedText(u"submit_feedback"_s), [this] { submitFeedback(); }, ButtonType::primary,
            false, form);
    column->addWidget(m_submit);
    column->addStretch();
    scroll->setWidget(form);
    return scroll;
}

// Builds the three pages once and keeps them; renderList() later only switches between them and
// refills the cards. The loading page is added first, so it is the current one from the start.
QWidget *FeedbackPage::buildListTab()
{
    m_listStates = new QStackedWidget(m_tabs);

    m_loadingState = new QWidget(m_listStates);
    auto *loadingColumn = new QVBoxLayout(m_loadingState);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new LoadingDotsWidget(m_loadingState), 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    m_listStates->addWidget(m_loadingState);

    m_emptyState = new QWidget(m_listStates);
    auto *emptyColumn = new QVBoxLayout(m_emptyState);
    emptyColumn->setSpacing(theme::spacing::m);
    emptyColumn->addStretch();
    auto *emptyIcon = new QLabel(m_emptyState);
    emptyIcon->setPixmap(MaterialIcon::pixmap(u"feedback"_s, theme::color(theme::colors::textHint),
                                              80, devicePixelRatioF()));
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    QLabel *emptyTitle = keyed(u"no_feedback_records"_s, "heading", m_emptyState);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    QLabel *emptyHint = keyed(u"no_feedback_hint"_s, "secondary", m_emptyState);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyHint);
    m_emptyButton = new QPushButton(localizedText(u"submit_feedback"_s), m_emptyState);
    m_emptyButton->setProperty("textKey", u"submit_feedback"_s);
    AppTheme::setVariant(m_emptyButton, "buttonType", u"outlined"_s);
    connect(m_emptyButton, &QPushButton::clicked, this, [this] { setCurrentTab(SubmitTab); });
    emptyColumn->addWidget(m_emptyButton, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    m_listStates->addWidget(m_emptyState);

    // The list with a refresh button in place of the touch screen's pull-to-refresh.
    m_cardList = new QWidget(m_listStates);
    auto *listColumn = new QVBoxLayout(m_cardList);
    listColumn->setContentsMargins(0, 0, 0, 0);
    auto *refreshRow = new QHBoxLayout;
    refreshRow->addStretch();
    auto *refresh = new QToolButton(m_cardList);
    refresh->setIcon(MaterialIcon::icon(u"refresh"_s, theme::color(theme::colors::textSecondary)));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { loadFeedbacks(); });
    refreshRow->addWidget(refresh);
    listColumn->addLayout(refreshRow);
    auto *scroll = new QScrollArea(m_cardList);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *cards = new QWidget(scroll);
    AppTheme::setVariant(cards, "settings", u"clear"_s);
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(theme::spacing::m);
    // This stretch keeps a short list at the top and must remain the last item: renderList()
    // clears down to one item and inserts each card just before it.
    m_cards->addStretch();
    scroll->setWidget(cards);
    AppTheme::setVariant(scroll->viewport(), "settings", u"clear"_s);
    listColumn->addWidget(scroll, 1);
    m_listStates->addWidget(m_cardList);
    return m_listStates;
}

// Builds one card from a record and returns it without a parent; renderList() gives it one by
// inserting it into the layout. The record must be a JSON object, because value() throws for other
// types.
QWidget *FeedbackPage::buildCard(const Json &record)
{
    auto *card = new QFrame;
    AppTheme::setVariant(card, "surface", u"card"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(theme::spacing::l, theme::spacing::m, theme::spacing::l,
                               theme::spacing::m);
    column->setSpacing(theme::spacing::s);

    const QString content = recordText(record, "content");
    const QString status = statusKey(record);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(cardTitle(content), card);
    title->setObjectName(u"feedbackTitle"_s);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    AppTheme::setVariant(title, "role", u"heading"_s);
    titleRow->addWidget(title, 1);
    auto *badge = new QLabel(localizedText(status), card);
    badge->setObjectName(u"feedbackStatus"_s);
    badge->setProperty("textKey", status);
    AppTheme::setVariant(badge, "badge", badgeOf(status));
    titleRow->addWidget(badge, 0, Qt::AlignTop);
    auto *toggle = new QToolButton(card);
    toggle->setAutoRaise(true);
    titleRow->addWidget(toggle, 0, Qt::AlignTop);
    column->addLayout(titleRow);
    // A record without "createdAt" yields a null value here, which formatDate() turns into an
    // empty caption.
    auto *sent = new QLabel(formatDate(record.value("createdAt", Json())), card);
    AppTheme::setVariant(sent, "role", u"caption"_s);
    column->addWidget(sent);

    auto *details = new QWidget(card);
    details->setObjectName(u"feedbackDetails"_s);
    auto *detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, theme::spacing::s, 0, 0);
    detailColumn->setSpacing(theme::spacing::s);
    // Text from the record is shown as plain text, so markup typed by a user or in a reply appears
    // literally instead of being rendered.
    const auto boxed = [details](const QString &text, const char *surface, const QString &value) {
        auto *box = new QLabel(text, details);
        box->setTextFormat(Qt::PlainText);
        box->setWordWrap(true);
        // The style sheet's border replaces the frame's margins: the padding comes from it too.
        box->setProperty("boxed", true);
        AppTheme::setVariant(box, surface, value);
        return box;
    };
    detailColumn->addWidget(keyed(u"feedback_content_label"_s, "secondary", details));
    detailColumn->addWidget(boxed(content, "surface", u"muted"_s));
    const QString contact = recordText(record, "contact");
    if (!contact.isEmpty()) {
        detailColumn->addWidget(keyed(u"contact_info_label"_s, "secondary", details));
        QLabel *contactText = boxed(contact, "role", u"body"_s);
        contactText->setObjectName(u"feedbackContact"_s);
        detailColumn->addWidget(contactText);
    }
    const QString reply = recordText(record, "reply");
    if (!reply.isEmpty()) {
        auto *replyHeader = new QHBoxLayout;
        auto *replyIcon = new QLabel(details);
        replyIcon->setPixmap(MaterialIcon::pixmap(u"reply"_s, theme::color(theme::colors::primary),
                                                  18, devicePixelRatioF()));
        replyHeader->addWidget(replyIcon);
        replyHeader->addWidget(keyed(u"admin_reply"_s, "heading", details), 1);
        detailColumn->addLayout(replyHeader);
        QLabel *replyText = boxed(reply, "tint", u"info"_s);
        replyText->setObjectName(u"feedbackReply"_s);
        detailColumn->addWidget(replyText);
        // The reply's time is the record's "updatedAt". As key text and date are joined, the label
        // has no "textKey" and relies on the rebuild after a language change.
        auto *replyTime = new QLabel(localizedText(u"reply_time"_s)
                                             + formatDate(record.value("updatedAt", Json())),
                                     details);
        replyTime->setObjectName(u"feedbackReplyTime"_s);
        AppTheme::setVariant(replyTime, "role", u"caption"_s);
        detailColumn->addWidget(replyTime);
    }
    column->addWidget(details);

    // Sets visibility and arrow together so they cannot disagree. The pointers are captured by
    // value, since the click handler outlives this function.
    const auto expand = [details, toggle](bool open) {
        details->setVisible(open);
        toggle->setIcon(MaterialIcon::icon(open ? u"expand_less"_s : u"expand_more"_s,
                                           theme::color(theme::colors::textSecondary)));
    };
    // Replied records start open so the answer is visible at once; the others start closed.
    expand(status == u"replied"_s);
    // isHidden() reads the details' own flag, whereas isVisible() would also be false while a
    // parent is hidden. With `details` as context, the connection ends when the card is deleted.
    connect(toggle, &QToolButton::clicked, details,
            [details, expand] { expand(details->isHidden()); });
    return card;
}

FeedbackPage::Tab FeedbackPage::currentTab() const
{
    return Tab(m_tabs->currentIndex());
}

// Clicking a checkable button toggles it, so a click on the tab already showing would leave it
// unchecked. renderTabs() therefore runs even when the index does not change.
void FeedbackPage::setCurrentTab(Tab tab)
{
    m_tabs->setCurrentIndex(tab);
    renderTabs();
}

QPushButton *FeedbackPage::tabButton(Tab tab) const
{
    return tab == SubmitTab ? m_submitTabButton : m_listTabButton;
}

QWidget *FeedbackPage::listState() const
{
    return m_listStates->currentWidget();
}

void FeedbackPage::renderTabs()
{
    m_submitTabButton->setChecked(currentTab() == SubmitTab);
    m_listTabButton->setChecked(currentTab() == ListTab);
}

// Loading takes precedence over the stored records, and cards are touched only when there are some
// to show. Calling it again with the same state is allowed; the language change does so.
void FeedbackPage::renderList()
{
    if (m_loading) {
        m_listStates->setCurrentWidget(m_loadingState);
        return;
    }
    if (m_feedbacks.isEmpty()) {
        m_listStates->setCurrentWidget(m_emptyState);
        return;
    }
    // Taking an item from the layout does not remove its widget, so both are deleted. With three
    // cards the count goes from 4 to 1, leaving the stretch. Deletion is immediate, so a handler
    // inside a card must not call this directly.
    while (m_cards->count() > 1) {
        QLayoutItem *item = m_cards->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Inserting before the stretch puts the first record at index 0, the second at 1, and so keeps
    // the order of m_feedbacks.
    for (const Json &record : std::as_const(m_feedbacks))
        m_cards->insertWidget(m_cards->count() - 1, buildCard(record));
    m_listStates->setCurrentWidget(m_cardList);
}

// Shows the loading page until the reply arrives, then replaces the whole list. The refresh button
// sits on the card page, so it is out of reach meanwhile. `done` may be empty; it runs after
// renderList(), when the new cards are in place.
void FeedbackPage::loadFeedbacks(std::function<void()> done)
{
    m_loading = true;
    renderList();
    // The list is replaced only while the page exists.
    QCoro::connect(FeedbackService::getMyFeedbacks(m_client), this,
                   [this, done = std::move(done)](const QList<Json> &feedbacks) {
                       m_feedbacks = feedbacks;
                       // Must be cleared before renderList(), which would otherwise stay on the
                       // loading page.
                       m_loading = false;
                       renderList();
                       if (done)
                           done();
                   });
}

void FeedbackPage::submitFeedback()
{
    // The flag is tested first, so a second click during a running submit neither validates nor
    // sends again.
    if (m_submitting || !m_content->validate())
        return;
    const QString content = Helper::trimmed(m_content->text());
    const QString contactText = Helper::trimmed(m_contact->text());
    // An empty or blank contact is passed as nullopt, not as an empty string, which keeps "none
    // given" distinct.
    const std::optional<QString> contact =
            contactText.isEmpty() ? std::nullopt : std::optional<QString>(contactText);
    m_submitting = true;
    m_submit->setLoading(true);
    QCoro::connect(FeedbackService::submitFeedback(m_client, contact, content), this,
                   [this](const Result<Json> &sent) {
                       if (!sent) {
                           // The client's toast has told the user; the form keeps its text.
                           m_submitting = false;
                           m_submit->setLoading(false);
                           return;
                       }
                       m_content->setText(QString());
                       m_contact->setText(QString());
                       // The submitting state lasts until the reload has finished, so the button
                       // keeps its loading look and further submits are ignored until the new list
                       // is shown.
                       loadFeedbacks([this] {
                           setCurrentTab(ListTab);
                           showSuccessBanner();
                           m_submitting = false;
                           m_submit->setLoading(false);
                       });
                   });
}

void FeedbackPage::showSuccessBanner()
{
    m_banner->show();
    // Starting a running timer restarts it, so a second success during the banner's time gives it
    // the full duration again.
    m_bannerTimer->start(intervals::scaled(kBannerTime));
}
