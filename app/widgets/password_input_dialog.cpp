/*
 * Builds a modal form for a password, with a second field to confirm it on export, and turns its
 * end into a single `answered` signal that the coroutine `show` awaits. OK, and Enter in the last
 * field, run the field checks and accept only when they pass; Cancel and Escape reject. Both
 * outcomes meet in `done`, which emits the answer, and the destructor emits a cancel if `done`
 * never did. `m_answered` keeps those two from answering twice, while `m_rulesShown` holds back
 * messages during typing until the first attempt to confirm.
 */
#include "widgets/password_input_dialog.h"

#include "host_api/answer_of.h"
#include "i18n/translation_lookup.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/common_dialog.h"
#include "widgets/custom_button.h"
#include "widgets/custom_text_field.h"
#include "widgets/dialog_card.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kShadowMargin = 24;
constexpr int kWidth = 400;

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    AppTheme::setVariant(label, "role", u"link"_s);
    return label;
}

// Only for a field whose editor is a QLineEdit: the cast gives null for another kind of editor,
// and the callers use the result directly.
QLineEdit *lineOf(CustomTextField *field)
{
    return qobject_cast<QLineEdit *>(field->editor());
}

} // namespace

PasswordInputDialog::PasswordInputDialog(PasswordDialogType type, QWidget *parent)
    : QDialog(parent)
    , m_type(type)
    , m_password(nullptr)
    , m_confirmButton(nullptr)
    , m_cancelButton(nullptr)
{
    const bool exporting = type == PasswordDialogType::Export;
    setModal(true);

    auto *card = m_card = new DialogCard(*this, kShadowMargin, {AppColors::shadow(), 24, {0, 4}});
    card->setFixedWidth(kWidth);
    AppTheme::setVariant(card, "settings", u"dialog"_s);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(theme::spacing::xl, theme::spacing::xl, theme::spacing::xl,
                               theme::spacing::xl);
    column->setSpacing(theme::spacing::l);

    auto *title = new QLabel(
            localizedText(exporting ? u"set_export_password"_s : u"enter_import_password"_s), card);
    title->setObjectName(u"passwordDialogTitle"_s);
    AppTheme::setVariant(title, "role", u"heading"_s);
    column->addWidget(title);
    auto *hint = new QLabel(
            localizedText(exporting ? u"export_password_hint"_s : u"import_password_hint"_s), card);
    hint->setWordWrap(true);
    AppTheme::setVariant(hint, "role", u"secondary"_s);
    column->addWidget(hint);

    auto *passwordColumn = new QVBoxLayout;
    passwordColumn->setSpacing(theme::spacing::s);
    passwordColumn->addWidget(fieldLabel(localizedText(u"password"_s), card));
    // The check needs only the type, captured by value, so it can stay a static function that does
    // not depend on the dialog's state.
    m_password = new CustomTextField(
            localizedText(u"please_enter_password"_s),
            [type](const QString &text) { return validatePassword(type, text); }, 1, 0, card);
    QLineEdit *passwordLine = lineOf(m_password);
    m_passwordEye = addEye(passwordLine);
    passwordColumn->addWidget(m_password);
    column->addLayout(passwordColumn);

    if (exporting) {
        auto *confirmColumn = new QVBoxLayout;
        confirmColumn->setSpacing(theme::spacing::s);
        confirmColumn->addWidget(fieldLabel(localizedText(u"confirm_password"_s), card));
        m_confirm = new CustomTextField(
                localizedText(u"please_enter_password_again"_s),
                [this](const QString &text) {
                    // The password is read at each check, not captured when the field is built, so
                    // the comparison is with what the other field holds now.
                    return validateConfirmPassword(m_type, m_password->text(), text);
                },
                1, 0, card);
        m_confirmEye = addEye(lineOf(m_confirm));
        confirmColumn->addWidget(m_confirm);
        column->addLayout(confirmColumn);
        // Enter in the password goes on to the confirmation; Enter there confirms.
        connect(m_password, &CustomTextField::submitted, m_confirm->editor(),
                [this] { m_confirm->editor()->setFocus(Qt::TabFocusReason); });
        connect(m_confirm, &CustomTextField::submitted, this, &PasswordInputDialog::handleConfirm);

        auto *warning = new QLabel(localizedText(u"export_password_warning"_s), card);
        warning->setObjectName(u"passwordDialogWarning"_s);
        warning->setWordWrap(true);
        AppTheme::setVariant(warning, "settings", u"warning"_s);
        QFont font = warning->font();
        font.setPixelSize(theme::fontSize::caption);
        warning->setFont(font);
        column->addWidget(warning);
    } else {
        connect(m_password, &CustomTextField::submitted, this, &PasswordInputDialog::handleConfirm);
    }

    // Once confirming has shown the rules, the messages follow the typing: each goes as soon as
    // its field is right. Both fields, since the confirmation is checked against the password.
    for (CustomTextField *field : {m_password, m_confirm}) {
        // On import `m_confirm` is null and gets no connection.
        if (field)
            connect(field, &CustomTextField::textChanged, this, [this] {
                // Revalidating both matters when only one is edited: with "abcdef" in both fields,
                // adding a "g" to the password makes the untouched confirmation wrong, and its
                // message appears at once.
                if (m_rulesShown)
                    validateFields();
            });
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(theme::spacing::m);
    buttons->addStretch();
    m_cancelButton = new CustomButton(
            localizedText(u"cancel"_s), [this] { handleCancel(); }, ButtonType::text, false, card);
    m_confirmButton = new CustomButton(
            localizedText(u"ok"_s), [this] { handleConfirm(); }, ButtonType::primary, false, card);
    for (QPushButton *button : {m_cancelButton, m_confirmButton}) {
        // Enter belongs to the fields' own rules, never to a default button.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    // The dialog is not visible yet; Qt remembers this as the window's focus widget and gives it
    // the keyboard once the window is activated.
    passwordLine->setFocus();
}

// The QObject base is still whole while this body runs, so connected receivers still get the
// signal. After a normal close `m_answered` is already true and nothing is emitted.
PasswordInputDialog::~PasswordInputDialog()
{
    // Destroyed unanswered (with its parent, say): whoever waits hears a cancel.
    if (!m_answered) {
        m_answered = true;
        Q_EMIT answered(false, QString());
    }
}

// The action is created with an empty icon because `setHidden` fills in icon, tooltip and echo
// mode together. It belongs to the line edit, which is also the context of the connection, so the
// captured pointers are not used after the line is gone.
QAction *PasswordInputDialog::addEye(QLineEdit *line)
{
    auto *eye = line->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye->setObjectName(u"passwordEye"_s);
    // The echo mode itself is the only record of the state. In Password mode the click handler's
    // test is false, so the text is shown; in Normal mode it is true, so the text is hidden again.
    setHidden(line, eye, true);
    connect(eye, &QAction::triggered, line,
            [line, eye] { setHidden(line, eye, line->echoMode() != QLineEdit::Password); });
    return eye;
}

void PasswordInputDialog::setHidden(QLineEdit *line, QAction *eye, bool hidden)
{
    line->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // A crossed-out eye while the text is hidden, an open one while it shows.
    eye->setIcon(MaterialIcon::icon(hidden ? u"visibility_off"_s : u"visibility"_s,
                                    theme::color(theme::colors::textSecondary)));
    // The tooltip names what a click will do, while the icon shows the present state, so the two
    // read as opposites on purpose.
    eye->setToolTip(localizedText(hidden ? u"show_password"_s : u"hide_password"_s));
}

// An empty text is refused for both types, and before the length test, so that it gets its own
// message. On export "abcde" (5) is too short and "abcdef" (6) passes; three emoji of two code
// units each also count as 6. On import a single character is enough.
std::optional<QString> PasswordInputDialog::validatePassword(PasswordDialogType type,
                                                             const QString &text)
{
    if (text.isEmpty())
        return localizedText(u"please_enter_password"_s);
    // Length in UTF-16 code units, as the file format's other side counts it.
    if (type == PasswordDialogType::Export && text.size() < kMinimumExportLength)
        return localizedText(u"password_too_short"_s);
    return std::nullopt;
}

std::optional<QString> PasswordInputDialog::validateConfirmPassword(PasswordDialogType type,
                                                                    const QString &password,
                                                                    const QString &confirm)
{
    if (type != PasswordDialogType::Export)
        return std::nullopt;
    if (confirm.isEmpty())
        return localizedText(u"please_enter_password_again"_s);
    // An exact comparison: a difference in case or a trailing space counts as a mismatch.
    if (confirm != password)
        return localizedText(u"passwords_do_not_match"_s);
    return std::nullopt;
}

// The flag is set before the check, so that after a failed attempt the next keystroke already
// refreshes the messages. It is not reset, and a successful check leads through `accept` to
// `done`.
void PasswordInputDialog::handleConfirm()
{
    m_rulesShown = true;
    if (validateFields())
        accept();
}

bool PasswordInputDialog::validateFields()
{
    // Both fields are checked, so that each shows its own message at once.
    const bool passwordValid = m_password->validate();
    // An import has no confirmation field, which counts as valid. The results are stored first
    // because a direct `&&` between the two calls would skip the second after a failed first.
    const bool confirmValid = !m_confirm || m_confirm->validate();
    return passwordValid && confirmValid;
}

void PasswordInputDialog::handleCancel()
{
    reject();
}

void PasswordInputDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter is handled by the fields; QDialog would otherwise look for a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Other keys keep QDialog's handling; Escape in particular becomes a reject there and so
    // reaches `done`.
    QDialog::keyPressEvent(event);
}

// `show` and `open` both come through here, so the card is fitted before each appearance; hiding
// leaves it alone.
void PasswordInputDialog::setVisible(bool visible)
{
    if (visible)
        m_card->fitDesktop();
    QDialog::setVisible(visible);
}

// Accepting and rejecting both end here. The base runs first, so the dialog is already hidden when
// `answered` goes out. With WA_DeleteOnClose the deletion is deferred to the event loop, so the
// fields can still be read below.
void PasswordInputDialog::done(int result)
{
    QDialog::done(result);
    if (m_answered)
        return;
    // Set before emitting: if a receiver destroys the dialog or closes it again, no second answer
    // follows.
    m_answered = true;
    const bool confirmed = result == QDialog::Accepted;
    // A cancel carries an empty string, so text typed before it does not leave the dialog.
    Q_EMIT answered(confirmed, confirmed ? m_password->text() : QString());
}

QCoro::Task<std::optional<QString>> PasswordInputDialog::show(PasswordDialogType type,
                                                              QWidget *parent)
{
    if (!parent)
        parent = dialogParent();
    auto *dialog = new PasswordInputDialog(type, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The wait is prepared before the dialog opens, so that no answer can come ahead of it.
    auto answer = answerOf(dialog, &PasswordInputDialog::answered);
    dialog->open();
    const std::optional<std::tuple<bool, QString>> answered = co_await answer;
    // No answer at all and a refused one both become "no password". The dialog pointer is not
    // touched after the wait, since the dialog may be deleted by then.
    if (!answered || !std::get<0>(*answered))
        co_return std::nullopt;
    co_return std::get<1>(*answered);
}
