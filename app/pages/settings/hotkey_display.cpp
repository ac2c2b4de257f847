/*
 * Shows one hotkey as modifier symbols and a key chip, and while recording turns key presses into
 * a new combination. The owner drives it through setInputs(): the inputs say whether it records
 * and what error to show, and carry the callbacks for saving, clearing and suspending. Key events
 * update the held keys and the typed combination, render() draws them, and the first complete
 * combination is passed to onSave from the event loop. Outside a recording, reset() puts back the
 * combination from the inputs. The error shake works by moving the right margin of the box.
 */
#include "pages/settings/hotkey_display.h"

#include "providers/hotkey_utils.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Also the colour of the error line's icon and text, not just of the border.
const QColor kErrorBorder(0xD3, 0x2F, 0x2F);
const QColor kRecordingBorder(0x25, 0x63, 0xEB);
const QColor kIdleBorder(0xE9, 0xEB, 0xED);
constexpr int kLineIconSize = 14;
constexpr int kLineSpacing = 4;
// The error line's text stays under the box, beside its icon; a longer one wraps.
constexpr int kLineTextWidth = HotkeyDisplay::kMaximumBoxWidth - kLineIconSize - kLineSpacing;

} // namespace

HotkeyDisplay::HotkeyDisplay(QWidget *parent)
    : QWidget(parent)
{
    // Only a click gives focus by itself, so tabbing through the page skips the recorder;
    // setInputs() takes focus in code when a recording starts.
    setFocusPolicy(Qt::ClickFocus);
    // Keeps an input method from composing with the keys, which must arrive as plain key events.
    setAttribute(Qt::WA_InputMethodEnabled, false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_boxRow = new QHBoxLayout;
    // The right margin is the room the box shakes into; setShake() takes the offset from it.
    m_boxRow->setContentsMargins(0, 0, kShakeRoom, 0);
    m_boxRow->addStretch(1);
    m_box = new QFrame(this);
    m_box->setObjectName(u"hotkeyBox"_s);
    m_box->setFixedHeight(kBoxHeight);
    m_box->setMinimumWidth(kMinimumBoxWidth);
    m_box->setMaximumWidth(kMaximumBoxWidth);
    m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *inside = new QHBoxLayout(m_box);
    inside->setContentsMargins(8, 0, 6, 0);
    inside->setSpacing(4);
    // The labels are created in the order of this list, and render() pairs them with it by index.
    for (const QString &symbol : HotkeyUtils::getAllDisplayModifiers()) {
        auto *label = new QLabel(symbol, m_box);
        label->setAlignment(Qt::AlignCenter);
        label->setFixedSize(22, 24);
        m_modifierLabels.append(label);
        inside->addWidget(label);
    }
    m_keyChip = new QLabel(m_box);
    m_keyChip->setAlignment(Qt::AlignCenter);
    m_keyChip->setFixedHeight(24);
    m_keyChip->setStyleSheet(
            u"QLabel { background: %1; color: %2; border-radius: 4px; padding: 0 8px;"
            " font-weight: 700; }"_s.arg(theme::cssColor(theme::colors::settingsAccentTint.light),
                                         theme::cssColor(theme::colors::settingsAccent.light)));
    inside->addWidget(m_keyChip, 0, Qt::AlignVCenter);
    inside->addStretch(1);
    m_clear = new QToolButton(m_box);
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setIcon(MaterialIcon::icon(u"close"_s, theme::colors::textHint.light));
    m_clear->setIconSize(QSize(16, 16));
    m_clear->setFixedSize(24, 24);
    // A click on the button must not take the keyboard from the recorder, which goes on recording
    // after a clear.
    m_clear->setFocusPolicy(Qt::NoFocus);
    inside->addWidget(m_clear);
    m_boxRow->addWidget(m_box);
    column->addLayout(m_boxRow);

    m_errorLine = new QWidget(this);
    auto *errorRow = new QHBoxLayout(m_errorLine);
    // The same right margin as the box row, so the line ends where the box ends at rest.
    errorRow->setContentsMargins(0, 0, kShakeRoom, 0);
    errorRow->setSpacing(kLineSpacing);
    errorRow->addStretch(1);
    auto *errorIcon = new QLabel(m_errorLine);
    errorIcon->setPixmap(MaterialIcon::pixmap(u"error_outline"_s, kErrorBorder, kLineIconSize,
                                              devicePixelRatioF()));
    errorRow->addWidget(errorIcon);
    m_errorText = new QLabel(m_errorLine);
    // The message can contain a feature's name; as plain text, characters such as < are shown and
    // not read as markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setMaximumWidth(kLineTextWidth);
    m_errorText->setStyleSheet(
            u"QLabel { color: %1; font-size: 12px; }"_s.arg(theme::cssColor(kErrorBorder)));
    errorRow->addWidget(m_errorText);
    column->addWidget(m_errorLine);

    m_shake = new QVariantAnimation(this);
    m_shake->setDuration(kShakeMilliseconds);
    m_shake->setStartValue(0.0);
    m_shake->setEndValue(1.0);
    connect(m_shake, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setShake(qRound(shakeAt(value.toDouble()))); });

    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (!m_inputs.onClear)
            return;
        // The owner calls back after an asynchronous removal, when this recorder may already be
        // deleted; the guarded pointer turns the call into nothing then.
        const QPointer<HotkeyDisplay> self(this);
        m_inputs.onClear([self] {
            if (self)
                self->reset();
        });
    });

    reset();
}

HotkeyDisplay::~HotkeyDisplay() = default;

void HotkeyDisplay::setInputs(HotkeyDisplayInputs inputs)
{
    m_inputs = std::move(inputs);
    if (m_inputs.hasError) {
        // Stopping first restarts a shake that is still running, since start() on a running
        // animation has no effect. Each call with an error shakes the box anew.
        m_shake->stop();
        m_shake->start();
    } else if (m_shake->state() != QAbstractAnimation::Stopped || m_shakeOffset != 0) {
        // Stopping leaves the box wherever the last step put it, so the offset is set to 0 by
        // hand.
        m_shake->stop();
        setShake(0);
    }
    if (m_inputs.isRecording) {
        // After this render: the recorder of the row being recorded suspends the global hotkeys
        // and takes the keyboard.
        QTimer::singleShot(0, this, [this] {
            // Checked again because newer inputs may have ended the recording before the timer
            // fired; suspending now would leave the hotkeys off.
            if (!m_inputs.isRecording)
                return;
            if (m_inputs.suspendHotkeys)
                m_inputs.suspendHotkeys();
            setFocus(Qt::OtherFocusReason);
            render();
        });
    } else {
        // The typed keys are dropped only in this branch. While recording, new inputs leave them
        // alone, so a render by the owner in the middle of a combination does not lose it.
        if (hasFocus())
            clearFocus();
        reset();
    }
    render();
}

bool HotkeyDisplay::isClearVisible() const
{
    const std::optional<HotkeySetting> &setting = m_inputs.hotkeySetting;
    const bool hasSetting =
            setting && (!setting->keyName.isEmpty() || !setting->modifiers.isEmpty());
    // Looks at the stored hotkey, not the typed one, and hides the button while keys are held.
    return m_heldKeys.isEmpty() && m_inputs.isRecording && hasSetting;
}

bool HotkeyDisplay::isShaking() const
{
    return m_shake->state() == QAbstractAnimation::Running;
}

QString HotkeyDisplay::keyLabel(int key)
{
    // Modifiers give an empty label, so they cannot become the main key of a combination.
    if (key == 0 || key == Qt::Key_unknown || !modifierName(key).isEmpty())
        return {};
    // Qt numbers these keys consecutively: Key_C is Key_A + 2 and gives "C", whether or not Shift
    // is held.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'A' + (key - Qt::Key_A)));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return u"Enter"_s;
    case Qt::Key_Escape:
        return u"Escape"_s;
    case Qt::Key_Space:
        // A blank is the stored name of the space bar; render() writes it out as "Space".
        return u" "_s;
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return {};
    default:
        // Other keys get Qt's portable name, such as "F5". They can be typed and shown here, and
        // the owner decides whether to accept them.
        return QKeySequence(key).toString(QKeySequence::PortableText);
    }
}

QString HotkeyDisplay::modifierName(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return u"shift"_s;
    case Qt::Key_Control:
        return u"control"_s;
    case Qt::Key_Alt:
        return u"alt"_s;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return u"meta"_s;
    default:
        return {};
    }
}

double HotkeyDisplay::shakeAt(double progress)
{
    // Segments of the offset with their weights: 0 → −8 (1), −8 → 8 (2), 8 → −6 (2),
    // −6 → 6 (2), 6 → −3 (2), −3 → 3 (2), 3 → 0 (1).
    static constexpr std::array<double, 8> kValues{0, -8, 8, -6, 6, -3, 3, 0};
    // Running sums of the weights, 12 in total. At t = 4 the segment from 3 to 5 applies with f =
    // 0.5, so the offset is 8 + 0.5 × (−6 − 8) = 1.
    static constexpr std::array<double, 8> kStops{0, 1, 3, 5, 7, 9, 11, 12};
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // One Bézier segment from (0, 0) to (1, 1) that starts fast and slows down, so the first
    // swings pass quicker than the last.
    easeOut.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    const double t = easeOut.valueForProgress(std::clamp(progress, 0.0, 1.0)) * kStops.back();
    for (size_t i = 1; i < kStops.size(); ++i) {
        if (t <= kStops[i]) {
            const double f = (t - kStops[i - 1]) / (kStops[i] - kStops[i - 1]);
            return kValues[i - 1] + f * (kValues[i] - kValues[i - 1]);
        }
    }
    return 0.0;
}

bool HotkeyDisplay::event(QEvent *event)
{
    // While recording no window shortcut may take a key first.
    if (event->type() == QEvent::ShortcutOverride && m_inputs.isRecording) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of
        // triggering a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void HotkeyDisplay::keyPressEvent(QKeyEvent *event)
{
    if (!m_inputs.isRecording) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats are accepted but not counted: a held key is one press, and letting them through
    // would save again after the count has been set back.
    if (!event->isAutoRepeat())
        keyDown(event->key());
}

void HotkeyDisplay::keyReleaseEvent(QKeyEvent *event)
{
    if (!m_inputs.isRecording) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        keyUp(event->key());
}

void HotkeyDisplay::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that the press does not travel on to the page, where it would end the recording.
    event->accept();
    Q_EMIT tapped();
}

bool HotkeyDisplay::focusNextPrevChild(bool next)
{
    // Tab is a key like any other while recording.
    if (m_inputs.isRecording)
        return false;
    return QWidget::focusNextPrevChild(next);
}

void HotkeyDisplay::reset()
{
    const std::optional<HotkeySetting> &setting = m_inputs.hotkeySetting;
    m_modifiers = setting ? setting->modifiers : QStringList();
    m_keyName = setting ? setting->keyName : QString();
    m_heldKeys.clear();
    m_saved = false;
    render();
}

void HotkeyDisplay::keyDown(int key)
{
    // The page answers by calling setInputs() before this returns, so m_inputs.hasError is already
    // up to date below.
    if (m_inputs.hasError && m_inputs.onClearError)
        m_inputs.onClearError();
    // The first press of a combination wipes the one shown. For Ctrl then K, Ctrl finds the count
    // at 0 and clears, and K finds it at 1 and adds to Ctrl.
    if (m_pressCount++ == 0) {
        m_modifiers.clear();
        m_keyName.clear();
        m_saved = false;
    }
    m_heldKeys.insert(key);
    if (const QString modifier = modifierName(key); !modifier.isEmpty()) {
        if (!m_modifiers.contains(modifier))
            m_modifiers.append(modifier);
        render();
        // A modifier does not complete a combination: K followed by Ctrl saves nothing until
        // another ordinary key goes down.
        return;
    }
    if (const QString label = keyLabel(key); !label.isEmpty())
        m_keyName = label;
    render();
    if (!m_modifiers.isEmpty() && !m_keyName.isEmpty() && !m_saved) {
        // Set before the hand-over so that one combination is saved once. The lambda holds copies,
        // since later key events or inputs may change the members before it runs.
        m_saved = true;
        // Handed over after this event; the owner's answer is not awaited.
        QTimer::singleShot(
                0, this,
                [save = m_inputs.onSave, modifiers = m_modifiers, keyName = m_keyName.toUpper()] {
                    if (save)
                        save(modifiers, keyName);
                });
        // The next press starts a new combination, even if keys of this one are still down.
        m_pressCount = 0;
    }
}

void HotkeyDisplay::keyUp(int key)
{
    // While an error shows, releases change nothing, so the refused combination stays readable
    // until the next press.
    if (!m_inputs.hasError) {
        m_heldKeys.remove(key);
        if (const QString modifier = modifierName(key); !modifier.isEmpty())
            m_modifiers.removeAll(modifier);
        else if (const QString label = keyLabel(key); !label.isEmpty() && label == m_keyName)
            m_keyName.clear();
    }
    if (m_heldKeys.isEmpty()) {
        m_pressCount = 0;
        m_saved = false;
        // With all keys up and no error, the stored hotkey comes back: pressing and releasing
        // Shift alone leaves the display as it was.
        if (!m_inputs.hasError) {
            reset();
            return;
        }
    }
    render();
}

void HotkeyDisplay::render()
{
    const QColor border = m_inputs.hasError ? kErrorBorder
            : m_inputs.isRecording          ? kRecordingBorder
                                            : kIdleBorder;
    m_box->setStyleSheet(u"QFrame#hotkeyBox { background: #FFFFFF; border: 1px solid %1;"
                         " border-radius: 8px; }"_s.arg(theme::cssColor(border)));
    const QStringList symbols = HotkeyUtils::getAllDisplayModifiers();
    for (qsizetype i = 0; i < m_modifierLabels.size(); ++i) {
        const bool on = HotkeyUtils::containsDisplayModifier(m_modifiers, symbols.at(i));
        m_modifierLabels.at(i)->setProperty("highlighted", on);
        m_modifierLabels.at(i)->setStyleSheet(
                on ? u"QLabel { color: %1; background: %2; border-radius: 4px;"
                     " font-weight: 700; font-size: 14px; }"_s.arg(
                             theme::cssColor(theme::colors::settingsAccent.light),
                             theme::cssColor(theme::colors::settingsAccentTint.light))
                   : u"QLabel { color: %1; font-size: 14px; }"_s.arg(
                           theme::cssColor(theme::colors::disabledFill.light)));
    }
    m_keyChip->setText(m_keyName == u" "_s ? u"Space"_s : m_keyName);
    m_keyChip->setVisible(!m_keyName.isEmpty());
    m_clear->setVisible(isClearVisible());
    const bool showError =
            m_inputs.hasError && m_inputs.errorText && !m_inputs.errorText->isEmpty();
    // An error with text takes precedence over the hint; with neither, the line is empty and is
    // hidden below.
    const QString line = showError ? *m_inputs.errorText : m_inputs.hintText.value_or(QString());
    m_errorText->setText(line);
    // One line when it fits: a wrapping label alone would break even a short text.
    m_errorText->ensurePolished();
    // Measured after polishing, so that the 12px font of the style sheet counts. A text of 100
    // pixels gets a minimum of 101 and stays on one line; one wider than the limit is held to
    // kLineTextWidth and wraps.
    m_errorText->setMinimumWidth(std::min(
            QFontMetrics(m_errorText->font()).horizontalAdvance(line) + 1, kLineTextWidth));
    m_errorLine->setVisible(!line.isEmpty());
}

void HotkeyDisplay::setShake(int offset)
{
    m_shakeOffset = offset;
    // An offset of 8 narrows the margin by 8 and moves the box right; −8 widens it and moves the
    // box left. kShakeRoom must be at least the largest offset, 8, or the margin would turn
    // negative.
    m_boxRow->setContentsMargins(0, 0, kShakeRoom - offset, 0);
}
