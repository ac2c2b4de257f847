/*
 * Builds the sign-in card, paints the background behind it and runs the two requests the card can
 * start. The widgets are created once without texts; retranslate() fills these in and ends in
 * render(), which derives the button states from m_sendingCode, m_loading and the countdown.
 * sendCode() and login() check the fields, raise their flag, render, and pass a coroutine to
 * QCoro::connect, whose continuation drops the flag and renders again. A successful login and the
 * window's close handler both leave the page through m_goBack.
 */
#include "pages/account/login_page.h"

#include "core/notifier.h"
#include "core/result.h"
#include "i18n/translation_lookup.h"
#include "pages/account/code_countdown.h"
#include "providers/user_info_provider.h"
#include "services/auth_service.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/custom_button.h"
#include "widgets/own_window.h"
#include "widgets/page_window.h"

#include <QDebug>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <qcorotask.h>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// The code request runs in its own frame over the client, which lives until exit, so it may
// outlive the page that started it.
QCoro::Task<Result<void>> requestSmsCode(ApiClient *client, QString phone)
{
    // The service object is a local of the coroutine frame, so it stays valid until the awaited
    // request has finished. `phone` comes by value for the same reason: a reference could dangle
    // once the caller has returned.
    AuthService auth(*client);
    auto sending = auth.sendSms(std::move(phone));
    co_return co_await std::move(sending);
}

// Restricts typing to at most `maxLength` ASCII digits. For 6 the pattern becomes ^[0-9]{0,6}$,
// which also accepts an empty or half-typed field, so whether a number is complete has to be
// checked by the caller. The validator is a child of the field and is deleted with it.
QLineEdit *digitsField(int maxLength, const QString &icon, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    AppTheme::setVariant(field, "field", u"custom"_s);
    field->setMaxLength(maxLength);
    field->setValidator(new QRegularExpressionValidator(
            QRegularExpression(u"^[0-9]{0,%1}$"_s.arg(maxLength)), field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    if (!icon.isEmpty())
        field->addAction(MaterialIcon::icon(icon, theme::color(theme::colors::textHint)),
                         QLineEdit::LeadingPosition);
    return field;
}

} // namespace

LoginPage::LoginPage(ApiClient &client, UserInfoProvider &account, std::function<void()> goBack,
                     QWidget *parent)
    : QWidget(parent)
    , m_client(client)
    , m_account(account)
    , m_goBack(std::move(goBack))
    , m_countdown(new CodeCountdown(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme::spacing::xl, theme::spacing::xl, theme::spacing::xl,
                               theme::spacing::xl);
    // Equal stretches above and below keep the card vertically centred at any window height.
    layout->addStretch();
    layout->addWidget(buildCard(), 0, Qt::AlignHCenter);
    layout->addStretch();

    // The shapes drift slowly; they carry no function.
    m_float = new QVariantAnimation(this);
    m_float->setStartValue(0.0);
    m_float->setEndValue(1.0);
    // One pass takes 12 seconds and the loop count of -1 repeats it without end. Each new value
    // schedules a repaint, and paintEvent() reads the current value itself.
    m_float->setDuration(12000);
    m_float->setLoopCount(-1);
    connect(m_float, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_float->start();

    // The countdown drives the send button through render(), so its label and its callback change
    // together with the wait.
    connect(m_countdown, &CodeCountdown::changed, this, &LoginPage::render);
    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &LoginPage::retranslate);
    // Has to follow buildCard(), because it writes to the widgets created there. It also performs
    // the first render().
    retranslate();

    new OwnWindow(this, {kWindowSize, kMinimumSize, kMaximumSize, /*preventClose=*/true}, [this] {
        // Has to run before goBack(), as looking up the window needs this page to be alive.
        PageWindow::of(this).hideWindow();
        // Going back may destroy this page: nothing of it is touched afterwards.
        const std::function<void()> goBack = m_goBack;
        if (goBack)
            goBack();
    });
}

LoginPage::~LoginPage() = default;

bool LoginPage::isValidPhone(const QString &phone)
{
    // Static, so the pattern is compiled once. The parts add up to kPhoneLength: 1 + 1 + 9 = 11
    // digits; a number starting with 12 fails at the second digit.
    static const QRegularExpression pattern(u"^1[3-9]\\d{9}$"_s);
    return pattern.match(phone).hasMatch();
}

// Creates the card and sets the member pointers that retranslate() and render() dereference
// without a test, so neither may run earlier. The buttons start with empty labels, and the card
// owns the widgets through Qt's parent links.
QWidget *LoginPage::buildCard()
{
    auto *card = new QFrame(this);
    AppTheme::setVariant(card, "surface", u"card"_s);
    card->setFixedWidth(400);
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 40));
    card->setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(theme::spacing::l);

    auto *tile = new QLabel(card);
    tile->setFixedSize(64, 64);
    tile->setAlignment(Qt::AlignCenter);
    AppTheme::setVariant(tile, "settings", u"logo"_s);
    tile->setPixmap(MaterialIcon::pixmap(u"translate"_s, Qt::white, 36, devicePixelRatioF()));
    column->addWidget(tile, 0, Qt::AlignHCenter);
    m_title = new QLabel(card);
    AppTheme::setVariant(m_title, "role", u"title"_s);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_subtitle = new QLabel(card);
    AppTheme::setVariant(m_subtitle, "role", u"secondary"_s);
    column->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    column->addSpacing(theme::spacing::s);

    m_phone = digitsField(kPhoneLength, u"phone_iphone"_s, card);
    // Replaces the digits-only hint from digitsField(), so an on-screen keyboard may offer
    // dialling characters; the validator still lets only digits in.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(m_phone);

    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(theme::spacing::s);
    m_code = digitsField(kCodeLength, QString(), card);
    codeRow->addWidget(m_code, 1);
    m_sendCode = new CustomButton(
            QString(), [this] { sendCode(); }, ButtonType::outlined, false, card);
    m_sendCode->setMinimumWidth(120);
    codeRow->addWidget(m_sendCode);
    column->addLayout(codeRow);

    m_login = new CustomButton(
            QString(), [this] { login(); }, ButtonType::primary, false, card);
    column->addWidget(m_login);

    auto *divider = new QFrame(card);
    divider->setFixedHeight(1);
    AppTheme::setVariant(divider, "surface", u"muted"_s);
    column->addWidget(divider);

    // The text is looked up at each click, so it follows a locale change without help from
    // retranslate().
    m_wechat = new CustomButton(
            QString(), [] { Notifier::toast(localizedText(u"wechat_login_coming_soon"_s)); },
            ButtonType::secondary, false, card);
    m_wechat->setIcon(MaterialIcon::icon(u"chat"_s, theme::color(theme::colors::success)));
    column->addWidget(m_wechat);
    return card;
}

// Ends in render() because the send button's label mixes a translated text with the countdown's
// state and is put together there.
void LoginPage::retranslate()
{
    m_title->setText(localizedText(u"zephora"_s));
    m_subtitle->setText(localizedText(u"login_to_enjoy_more_features"_s));
    m_phone->setPlaceholderText(localizedText(u"please_enter_phone_number"_s));
    m_code->setPlaceholderText(localizedText(u"please_enter_verification_code"_s));
    m_login->setLabel(localizedText(u"login"_s));
    m_wechat->setLabel(localizedText(u"wechat_login"_s));
    render();
}

// Brings both request buttons in line with the current state. It can be called at any time after
// buildCard() and must follow every change of the two flags, since nothing else passes them on to
// the buttons.
void LoginPage::render()
{
    m_sendCode->setLabel(m_countdown->label(localizedText(u"get_verification_code"_s)));
    m_sendCode->setLoading(m_sendingCode);
    // Without a callback the button is disabled (greyed) for the countdown.
    if (m_countdown->isRunning())
        m_sendCode->setOnPressed({});
    else
        m_sendCode->setOnPressed([this] { sendCode(); });
    m_login->setLoading(m_loading);
}

void LoginPage::sendCode()
{
    // The method is public, so the disabled button alone would not keep a second request from
    // starting during a request or the wait.
    if (m_sendingCode || m_countdown->isRunning())
        return;
    const QString phone = m_phone->text();
    if (phone.isEmpty()) {
        Notifier::toast(localizedText(u"please_enter_phone_number"_s));
        return;
    }
    if (!isValidPhone(phone)) {
        Notifier::toast(localizedText(u"please_enter_valid_phone_number"_s));
        return;
    }
    // Raised before the request is created: a QCoro task starts running at once, and a flag raised
    // later could overwrite the reset done by the continuation.
    m_sendingCode = true;
    render();
    QCoro::connect(requestSmsCode(&m_client, phone), this, [this](const Result<void> &sent) {
        if (sent) {
            Notifier::toast(localizedText(u"verification_code_sent"_s));
            // The wait starts only after a success, so a failed request can be repeated
            // immediately.
            m_countdown->start();
        } else {
            // The client has shown its own toast already.
            Notifier::toast(localizedText(u"send_verification_code_failed"_s) + u": "_s
                            + sent.error().message);
        }
        // Cleared on both outcomes. The render() that follows then shows either the running wait
        // or a button that can be pressed again.
        m_sendingCode = false;
        render();
    });
}

void LoginPage::login()
{
    if (m_loading)
        return;
    // The fields are read before the request starts, so later typing does not change what is sent.
    // The phone is tested first; with both fields empty only its toast appears.
    const QString phone = m_phone->text();
    const QString code = m_code->text();
    if (phone.isEmpty()) {
        Notifier::toast(localizedText(u"please_enter_phone_number"_s));
        return;
    }
    if (code.isEmpty()) {
        Notifier::toast(localizedText(u"please_enter_verification_code"_s));
        return;
    }
    m_loading = true;
    render();
    // The account state lives until exit; the answer reaches the page only while it exists.
    QCoro::connect(m_account.login(phone, code), this, [this](const Result<void> &signedIn) {
        // The flag is dropped and rendered before anything else, because the success path may end
        // with the page destroyed.
        m_loading = false;
        render();
        if (!signedIn) {
            // The client's toast has told the user; the rest goes to the error print.
            qDebug().noquote() << u"🔴 "_s + signedIn.error().message;
            return;
        }
        Notifier::toast(localizedText(u"login_successful"_s));
        // Going back may destroy this page: nothing of it is touched afterwards.
        const std::function<void()> goBack = m_goBack;
        // Calling an empty std::function would throw, so a page built without a way back simply
        // stays.
        if (goBack)
            goBack();
    });
}

// Draws the gradient first and the circles over it; the card is a child widget and appears on top
// of both.
void LoginPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(rect().topLeft(), rect().bottomLeft());
    ground.setColorAt(0, theme::color(theme::colors::primary).lighter(170));
    ground.setColorAt(1, theme::color(theme::colors::background));
    painter.fillRect(rect(), ground);

    // A few soft circles drifting on slow ellipses.
    const double phase = m_float ? m_float->currentValue().toDouble() : 0.0;
    // Turns the 0 to 1 phase into a full circle in radians. Phase 1 gives the same positions as
    // phase 0, so the endless loop restarts without a jump.
    const double turn = phase * 2 * std::numbers::pi;
    struct Shape
    {
        // `x` and `y` are fractions of the page's size, `radius` is in pixels and `offset` is an
        // angle in radians that keeps the circles from moving in step.
        double x, y, radius, offset;
    };
    constexpr Shape shapes[] = {{0.12, 0.18, 70, 0.0},
                                {0.85, 0.25, 50, 1.7},
                                {0.2, 0.82, 60, 3.1},
                                {0.9, 0.78, 80, 4.4}};
    QColor tint = Qt::white;
    tint.setAlpha(70);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    for (const Shape &shape : shapes) {
        // The centre moves up to 12 pixels sideways and 16 up or down. On a 500 by 700 page the
        // first circle rests around (60, 126): phase 0 puts it at (72, 126), phase 0.25 at (60,
        // 142).
        const QPointF centre(width() * shape.x + 12 * std::cos(turn + shape.offset),
                             height() * shape.y + 16 * std::sin(turn + shape.offset));
        painter.drawEllipse(centre, shape.radius, shape.radius);
    }
}
