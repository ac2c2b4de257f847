/*
 * Drives one input field through two modes, percent-encoding and decoding, and rebuilds what is
 * visible from a few members. Button clicks and the field's change signals end in methods that
 * update the mode, error text, output or decode history, and render() then turns these into
 * widgets. The listener compares the field with m_lastText and m_lastSelection to tell an edit
 * from a moved selection. While the page moves the selection or empties the field itself,
 * m_isUpdatingSelection mutes that listener. Some steps are posted with a zero timer, so the flag
 * can stay raised until the next turn of the event loop.
 */
#include "pages/url_codec/url_encode_decode_page.h"

#include "i18n/translation_lookup.h"
#include "pages/url_codec/url_codec.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"
#include "widgets/exact_text_edit.h"
#include "widgets/page_window.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(u"sectionHeading"_s);
    QFont font = label->font();
    font.setPixelSize(theme::fontSize::body);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QToolButton *iconButton(const QString &name, const QString &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(MaterialIcon::icon(icon, theme::color(theme::colors::textSecondary)));
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Builds a bordered strip with an icon and `text`. The label may arrive without a parent: adding
// it to the row hands it to the frame, which then owns it. `name` serves as object name and as
// style selector, so the border applies to the frame and not to the labels inside it.
QWidget *box(const QString &name, const QString &icon, const QColor &iconColor, QLabel *text,
             const QColor &fill, const QColor &border, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(u"#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }"_s.arg(
            name, theme::cssColor(fill), theme::cssColor(border)));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 8, 12, 8);
    auto *iconLabel = new QLabel(frame);
    iconLabel->setPixmap(MaterialIcon::pixmap(icon, iconColor, 18));
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    text->setWordWrap(true);
    // Keeps markup characters in a message literal; by default QLabel guesses whether its text is
    // rich text.
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text, 1);
    return frame;
}

QString selectionText(const UrlEncodeDecodePage::Selection &selection)
{
    return u"(%1, %2)"_s.arg(selection.start).arg(selection.end);
}

} // namespace

// Every widget that render() touches is created before it is first called, and the input's signals
// are connected only once the output and history widgets exist, because the listener writes to
// them.
UrlEncodeDecodePage::UrlEncodeDecodePage(const QString &text, UrlEncodeDecodeHooks hooks,
                                         QWidget *parent)
    : QWidget(parent)
    , m_hooks(std::move(hooks))
{
    setObjectName(u"urlEncodeDecodePage"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *topBar = new QWidget(this);
    topBar->setObjectName(u"topBar"_s);
    auto *bar = new QHBoxLayout(topBar);
    bar->setContentsMargins(16, 10, 8, 10);
    auto *title = new QLabel(localizedText(u"url_encode_decode"_s), topBar);
    title->setObjectName(u"pageTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(theme::fontSize::title);
    titleFont.setBold(true);
    title->setFont(titleFont);
    bar->addWidget(title, 1);
    QToolButton *refresh = iconButton(u"clearButton"_s, u"refresh"_s, topBar);
    connect(refresh, &QToolButton::clicked, this, &UrlEncodeDecodePage::clear);
    QToolButton *close = iconButton(u"closeButton"_s, u"close"_s, topBar);
    // The hooks are optional: calling an empty std::function throws, so each use tests it first.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_hooks.close)
            m_hooks.close();
    });
    bar->addWidget(refresh);
    bar->addWidget(close);
    outer->addWidget(topBar);

    auto *scroll = new QScrollArea(this);
    // Lets the content follow the viewport's width, so word-wrapped labels wrap instead of
    // widening the column.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Mode switch: two equal segments.
    auto *modes = new QWidget(content);
    auto *modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(8);
    m_encodeButton = new QPushButton(MaterialIcon::icon(u"lock"_s, Qt::white),
                                     localizedText(u"encode"_s), modes);
    m_encodeButton->setObjectName(u"encodeMode"_s);
    m_decodeButton = new QPushButton(MaterialIcon::icon(u"lock_open"_s, Qt::white),
                                     localizedText(u"decode"_s), modes);
    m_decodeButton->setObjectName(u"decodeMode"_s);
    for (QPushButton *button : {m_encodeButton, m_decodeButton}) {
        button->setMinimumHeight(36);
        button->setCursor(Qt::PointingHandCursor);
        modeRow->addWidget(button, 1);
    }
    connect(m_encodeButton, &QPushButton::clicked, this, &UrlEncodeDecodePage::encode);
    // A lambda rather than a direct connection: clicked carries a bool, which would arrive as
    // isNew and be false for a plain button, so a second click would add to the history instead of
    // restarting it.
    connect(m_decodeButton, &QPushButton::clicked, this, [this] { decode(true); });
    column->addWidget(modes);

    m_input = new ExactTextEdit(content);
    m_input->setObjectName(u"urlInput"_s);
    // Typing goes to the input the moment the page opens.
    PageWindow::of(this).focusOnOpening = m_input;
    m_input->setPlaceholderText(localizedText(u"input_url_hint"_s));
    // Room for five lines of the current font, plus 16 pixels for the frame and margins.
    const int lineHeight = m_input->fontMetrics().lineSpacing();
    m_input->setFixedHeight(lineHeight * 5 + 16);
    column->addWidget(m_input);

    m_tipBox = box(u"encodeTip"_s, u"lightbulb"_s, theme::color(theme::colors::warning),
                   new QLabel(localizedText(u"encode_tip"_s)),
                   theme::color(theme::colors::warningTint),
                   theme::color(theme::colors::warningBorder), content);
    column->addWidget(m_tipBox);

    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(u"errorText"_s);
    m_errorBox = box(u"errorBox"_s, u"error"_s, theme::color(theme::colors::error), m_errorLabel,
                     theme::color(theme::colors::surfaceMuted), theme::color(theme::colors::error),
                     content);
    column->addWidget(m_errorBox);

    m_encodeResults = new QWidget(content);
    auto *results = new QVBoxLayout(m_encodeResults);
    results->setContentsMargins(0, 0, 0, 0);
    auto *resultsHead = new QHBoxLayout;
    resultsHead->addWidget(heading(localizedText(u"encode_results"_s), m_encodeResults), 1);
    auto *copy = new QPushButton(
            MaterialIcon::icon(u"content_copy"_s, theme::color(theme::colors::primary)),
            localizedText(u"copy"_s), m_encodeResults);
    copy->setObjectName(u"copyOutput"_s);
    copy->setFlat(true);
    connect(copy, &QPushButton::clicked, this, &UrlEncodeDecodePage::copyToClipboard);
    resultsHead->addWidget(copy);
    results->addLayout(resultsHead);
    m_output = new ExactTextEdit(m_encodeResults);
    m_output->setObjectName(u"urlOutput"_s);
    m_output->setReadOnly(true);
    m_output->setMinimumHeight(200);
    m_output->setMaximumHeight(400);
    results->addWidget(m_output);
    column->addWidget(m_encodeResults);

    // Starts empty; renderHistory() fills this layout and refills it on each render in decode
    // mode, so nothing permanent should be put in it.
    m_historyView = new QWidget(content);
    m_historyView->setObjectName(u"decodeHistory"_s);
    m_historyLayout = new QVBoxLayout(m_historyView);
    m_historyLayout->setContentsMargins(0, 0, 0, 0);
    m_historyLayout->setSpacing(8);
    column->addWidget(m_historyView);
    column->addStretch(1);

    // One keystroke can raise more than one of these signals. They may share a slot because it
    // compares against the last text and selection it saw, so a repeat finds nothing changed.
    connect(m_input, &QPlainTextEdit::textChanged, this,
            &UrlEncodeDecodePage::onInputOrSelectionChanged);
    connect(m_input, &QPlainTextEdit::cursorPositionChanged, this,
            &UrlEncodeDecodePage::onInputOrSelectionChanged);
    connect(m_input, &QPlainTextEdit::selectionChanged, this,
            &UrlEncodeDecodePage::onInputOrSelectionChanged);

    render();
    // After the first frame, as a page given a text at start-up does.
    QTimer::singleShot(0, this, [this, text] {
        if (!text.isEmpty()) {
            m_input->setExactText(text);
            autoDetectAndProcess(text);
        }
        m_input->setFocus();
    });
}

// The child widgets are deleted by the QWidget base, after the members of this class are gone. A
// late signal from m_input must not reach the listener then, since it reads m_lastText and the
// other members.
UrlEncodeDecodePage::~UrlEncodeDecodePage()
{
    // The listener goes before the controllers.
    disconnect(m_input, nullptr, this, nullptr);
}

QString UrlEncodeDecodePage::output() const
{
    return m_output->exactText();
}

// Converts cursor positions into offsets of exactText(), the text that encodeRange() and
// isPartial() work on. QTextCursor orders the two ends, so start <= end; with a bare caret both
// are equal.
UrlEncodeDecodePage::Selection UrlEncodeDecodePage::currentSelection() const
{
    const QTextCursor cursor = m_input->textCursor();
    return {m_input->exactPosition(cursor.selectionStart()),
            m_input->exactPosition(cursor.selectionEnd())};
}

// Takes offsets of exactText(), as currentSelection() returns them. The anchor goes to the start
// and the caret to the end, so a selection dragged backwards comes back as a forward one. Moving
// the cursor emits the signals the listener hears, which is why callers raise
// m_isUpdatingSelection around this.
void UrlEncodeDecodePage::setSelection(Selection selection)
{
    // A saved range may no longer fit a text shortened meanwhile: the field clamps it.
    QTextCursor cursor = m_input->textCursor();
    cursor.setPosition(m_input->documentPosition(selection.start));
    cursor.setPosition(m_input->documentPosition(selection.end), QTextCursor::KeepAnchor);
    m_input->setTextCursor(cursor);
}

// Decides between encoding a range and encoding everything. For a text of length 5, (1, 3) is
// partial, while (3, 3), (0, 5) and the unset (-1, -1) are not, so a bare caret and a full
// selection both encode the whole text.
bool UrlEncodeDecodePage::isPartial(Selection selection) const
{
    const qsizetype length = m_input->exactText().size();
    return selection.valid() && selection.start != selection.end
            && !(selection.start == 0 && selection.end == length);
}

// Renders on each call, which in decode mode rebuilds all history cards. Code that renders later
// anyway sets m_errorText directly.
void UrlEncodeDecodePage::setErrorText(const QString &text)
{
    m_errorText = text;
    render();
}

void UrlEncodeDecodePage::autoDetectAndProcess(const QString &text)
{
    if (text.isEmpty())
        return;
    // "a%20b" holds an escape and is decoded; "100%" has no two hexadecimal digits after the sign
    // and is encoded.
    if (url_codec::hasValidUrlEncoding(text)) {
        // Setting the mode here makes decode() skip its mode switch, which would save the
        // selection and move the caret to the end.
        m_isEncodeMode = false;
        render();
        decode(false);
    } else {
        encode();
    }
}

// In encode mode this just encodes again. Coming from decode mode it shows the encode view first
// and encodes on the next event loop turn, after bringing back the selection that decode() saved.
// The decode history is left alone, as decode() clears it when the mode changes back.
void UrlEncodeDecodePage::encode()
{
    if (m_isEncodeMode) {
        performEncode();
        return;
    }
    m_isEncodeMode = true;
    m_errorText.clear();
    render();
    m_input->setFocus();
    if (m_savedSelection) {
        // Stays raised until the posted call has restored the selection, so cursor signals in
        // between do not start a live encoding.
        m_isUpdatingSelection = true;
        // Copied because clear() may reset m_savedSelection before the posted call runs. The
        // member itself is kept and serves again on the next switch.
        const Selection saved = *m_savedSelection;
        QTimer::singleShot(0, this, [this, saved] {
            setSelection(saved);
            // Read back rather than copied from `saved`, since the field may have clamped it: (2,
            // 9) in a text cut to 5 characters becomes (2, 5).
            m_lastSelection = currentSelection();
            // Lowered before encoding, because performEncode() raises the flag again for its own
            // restore.
            m_isUpdatingSelection = false;
            performEncode();
        });
    } else {
        QTimer::singleShot(0, this, [this] { performEncode(); });
    }
}

// Encodes on request and, unlike the live paths, reports an empty input, takes the focus and puts
// the selection back afterwards. For "a b c" with (1, 2) selected the output is "a%20b c"; with
// nothing selected it is "a%20b%20c".
void UrlEncodeDecodePage::performEncode()
{
    // Taken before anything below can move the cursor; the same value picks the range and is
    // restored at the end.
    const Selection selection = currentSelection();
    setErrorText(QString());
    const QString text = m_input->exactText();
    if (text.isEmpty()) {
        setErrorText(localizedText(u"input_empty"_s));
        return;
    }
    const Result<QString> result = isPartial(selection)
            ? url_codec::encodeRange(text, selection.start, selection.end)
            : url_codec::encodeComponent(text);
    if (!result) {
        setErrorText(localizedText(u"encode_error"_s) + u": "_s + result.error().message);
        return;
    }
    m_output->setExactText(*result);
    m_input->setFocus();
    // The restore waits for the next event loop turn, after the focus change. Until then the
    // listener is muted, and recording m_lastSelection keeps the restored range from counting as a
    // new selection.
    m_isUpdatingSelection = true;
    QTimer::singleShot(0, this, [this, selection] {
        if (selection.valid()) {
            setSelection(selection);
            m_lastSelection = selection;
        }
        m_isUpdatingSelection = false;
    });
}

// Single listener for edits and cursor moves. In encode mode a newly made partial selection is
// encoded at once, even with no output yet. An edit refreshes the output only if one is shown, so
// typing into a fresh page shows nothing until Encode is pressed.
void UrlEncodeDecodePage::onInputOrSelectionChanged()
{
    // Leaves m_lastText untouched too, so a text change made while muted counts as an edit at the
    // next signal unless the muting code records it itself.
    if (m_isUpdatingSelection)
        return;
    const QString text = m_input->exactText();
    // Stores the new text and compares with the old one in a single step, so `edited` is true for
    // just the first of several signals raised by one edit.
    const bool edited = text != std::exchange(m_lastText, text);
    // Moving the caret or selecting text has no effect on the decodings; only a changed text
    // restarts them.
    if (!m_isEncodeMode) {
        if (edited)
            followEditedDecoding();
        return;
    }
    const Selection selection = currentSelection();
    if (text.isEmpty()) {
        m_output->clear();
        m_lastSelection = selection;
        return;
    }
    const bool changed = selection != m_lastSelection;
    // Updated before acting, so a following signal with the same selection does not encode again.
    // If the selection merely collapses to a caret, neither branch below runs and the last result
    // stays visible.
    m_lastSelection = selection;
    if (changed && isPartial(selection)) {
        qDebug().noquote() << u"URL编码: 选区变化 "_s + selectionText(selection);
        performRealTimeEncode();
    } else if (edited && !m_output->exactText().isEmpty()) {
        followEditedText(selection);
    }
}

// Re-encodes after an edit without touching focus or selection, so typing is not disturbed; that
// is why performEncode() is not used here. On failure the output is emptied, so no result of the
// previous text remains to be copied.
void UrlEncodeDecodePage::followEditedText(Selection selection)
{
    // A shown result belongs to the text now in the input, or Copy hands over an older one.
    const QString text = m_input->exactText();
    const Result<QString> result = isPartial(selection)
            ? url_codec::encodeRange(text, selection.start, selection.end)
            : url_codec::encodeComponent(text);
    if (!result) {
        m_output->clear();
        setErrorText(localizedText(u"encode_error"_s) + u": "_s + result.error().message);
        return;
    }
    m_output->setExactText(*result);
    // Skips the render that setErrorText() brings when there is no error to remove, as this runs
    // on each edit.
    if (!m_errorText.isEmpty())
        setErrorText(QString());
}

void UrlEncodeDecodePage::followEditedDecoding()
{
    // The decodings shown belong to the text now in the input, or their copy icons hand over
    // those of an older one: the history starts again from the new text.
    m_decodeHistory.clear();
    // Set directly instead of through setErrorText(), so the single render at the end shows the
    // new history and error together.
    m_errorText.clear();
    const QString text = m_input->exactText();
    if (text.isEmpty())
        m_output->clear();
    else
        appendDecoding(text);
    render();
}

// Neither renders nor clears an earlier error: callers empty m_errorText before and call render()
// after. A failed decoding still adds an entry, so the history is not empty and the placeholder
// does not appear.
void UrlEncodeDecodePage::appendDecoding(const QString &text)
{
    const std::optional<QString> decoded = url_codec::tryDecode(text);
    // A text that cannot be decoded stays as it is, and the error box says so.
    if (!decoded)
        m_errorText = localizedText(u"url_not_decodable"_s);
    m_output->setExactText(decoded.value_or(text));
    m_decodeHistory.append(decoded.value_or(text));
}

// Live counterpart of performEncode() for a partial selection. It leaves focus and selection as
// they are, and a failure goes to the log rather than the error box.
void UrlEncodeDecodePage::performRealTimeEncode()
{
    if (m_isUpdatingSelection)
        return;
    const QString text = m_input->exactText();
    if (text.isEmpty()) {
        m_output->clear();
        return;
    }
    const Selection selection = currentSelection();
    if (!isPartial(selection))
        return;
    const Result<QString> result = url_codec::encodeRange(text, selection.start, selection.end);
    if (!result) {
        qDebug().noquote() << u"URL编码: 实时编码失败 "_s + result.error().message;
        return;
    }
    m_output->setExactText(*result);
    render();
}

// Switches to decode mode if needed, then decodes the current input. With isNew the history
// restarts; without it, a call made while already in decode mode adds an entry after the existing
// ones.
void UrlEncodeDecodePage::decode(bool isNew)
{
    if (m_isEncodeMode) {
        const Selection selection = currentSelection();
        // A bare caret does not overwrite a range saved earlier, so encode() can still restore
        // that one.
        if (selection.valid() && selection.start != selection.end)
            m_savedSelection = selection;
        m_isEncodeMode = false;
        m_errorText.clear();
        m_decodeHistory.clear();
        render();
        // The caret goes to the end synchronously, so the flag can be lowered right after, unlike
        // in encode() where a posted call lowers it.
        m_isUpdatingSelection = true;
        const qsizetype end = m_input->exactText().size();
        setSelection({end, end});
        m_lastSelection = {end, end};
        m_isUpdatingSelection = false;
        m_input->setFocus();
    }
    setErrorText(QString());
    const QString text = m_input->exactText();
    if (text.isEmpty())
        return;
    if (isNew)
        m_decodeHistory.clear();
    // Marks this text as seen. Otherwise the next cursor signal could take it for an edit and
    // restart the history through followEditedDecoding().
    m_lastText = text;
    appendDecoding(text);
    render();
    m_input->setFocus();
}

// Decodes a history entry once more and places the result right after it: ["a%20b"] becomes
// ["a%20b", "a b"]. An index out of range or an empty entry is ignored; a failed decoding shows a
// toast and leaves the history unchanged.
void UrlEncodeDecodePage::continueDecodeFrom(qsizetype index)
{
    if (index < 0 || index >= m_decodeHistory.size() || m_decodeHistory.at(index).isEmpty())
        return;
    const std::optional<QString> next = url_codec::tryDecode(m_decodeHistory.at(index));
    if (!next) {
        if (m_hooks.showToast)
            m_hooks.showToast(localizedText(u"decode_failed_cannot_continue"_s));
        return;
    }
    m_decodeHistory.insert(index + 1, *next);
    render();
}

// Copies the exact text of the output field. An empty output gives a toast and leaves the
// clipboard as it was.
void UrlEncodeDecodePage::copyToClipboard()
{
    const QString text = output();
    if (text.isEmpty()) {
        if (m_hooks.showToast)
            m_hooks.showToast(localizedText(u"output_empty"_s));
        return;
    }
    if (m_hooks.copyText)
        m_hooks.copyText(text);
    if (m_hooks.showToast)
        m_hooks.showToast(localizedText(u"copied_to_clipboard"_s));
}

// Returns the page to its initial encode mode and forgets the saved selection.
void UrlEncodeDecodePage::clear()
{
    // Without this, emptying the field would run the listener in the middle of the reset. As it is
    // muted, m_lastText and m_lastSelection are reset by hand below.
    m_isUpdatingSelection = true;
    m_input->clear();
    m_output->clear();
    m_isUpdatingSelection = false;
    m_errorText.clear();
    m_isEncodeMode = true;
    m_savedSelection.reset();
    m_decodeHistory.clear();
    m_lastSelection = {};
    m_lastText.clear();
    render();
    m_input->setFocus();
}

// Derives mode buttons, tip, error box and visible results from the members, so it can be called
// after any state change and as often as needed. It does not write the output text; the methods
// that compute a result do that.
void UrlEncodeDecodePage::render()
{
    const QString selected =
            u"QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
            " font-weight: bold; }"_s.arg(theme::cssColor(theme::color(theme::colors::primary)));
    const QString idle = u"QPushButton { background: %1; color: %2; border: 1px solid %3;"
                         " border-radius: 8px; }"_s.arg(
                                 theme::cssColor(theme::color(theme::colors::surfaceMuted)),
                                 theme::cssColor(theme::color(theme::colors::textPrimary)),
                                 theme::cssColor(theme::color(theme::colors::border)));
    m_encodeButton->setStyleSheet(m_isEncodeMode ? selected : idle);
    m_decodeButton->setStyleSheet(m_isEncodeMode ? idle : selected);
    m_encodeButton->setIcon(MaterialIcon::icon(
            u"lock"_s,
            m_isEncodeMode ? QColor(Qt::white) : theme::color(theme::colors::textSecondary)));
    m_decodeButton->setIcon(MaterialIcon::icon(
            u"lock_open"_s,
            m_isEncodeMode ? theme::color(theme::colors::textSecondary) : QColor(Qt::white)));
    m_tipBox->setVisible(m_isEncodeMode);
    m_errorLabel->setText(m_errorText);
    m_errorBox->setVisible(!m_errorText.isEmpty());
    m_encodeResults->setVisible(m_isEncodeMode);
    m_historyView->setVisible(!m_isEncodeMode);
    // The cards are rebuilt just while they are visible; entering decode mode renders again, so
    // they are current when shown.
    if (!m_isEncodeMode)
        renderHistory();
}

// Throws away all cards and builds them anew from m_decodeHistory. This keeps the index held by
// the continue button in step with the list, provided each change to the history is followed by
// render().
void UrlEncodeDecodePage::renderHistory()
{
    // takeAt() hands over the layout item, which must be deleted here, and returns null once the
    // layout is empty. The widgets go through deleteLater() because the click on a continue button
    // leads here, and deleting that button at once would destroy it inside its own signal.
    while (QLayoutItem *item = m_historyLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (m_decodeHistory.isEmpty()) {
        m_historyLayout->addWidget(heading(localizedText(u"decode_results"_s), m_historyView));
        auto *empty = new QWidget(m_historyView);
        empty->setObjectName(u"historyEmpty"_s);
        auto *row = new QHBoxLayout(empty);
        row->setContentsMargins(0, 8, 0, 8);
        auto *icon = new QLabel(empty);
        icon->setPixmap(MaterialIcon::pixmap(u"info"_s, theme::color(theme::colors::textHint), 18));
        row->addWidget(icon);
        auto *text = new QLabel(localizedText(u"click_decode_to_start"_s), empty);
        text->setStyleSheet(
                u"color: %1;"_s.arg(theme::cssColor(theme::color(theme::colors::textHint))));
        row->addWidget(text, 1);
        m_historyLayout->addWidget(empty);
        return;
    }
    const QColor border = theme::color(theme::colors::border);
    for (qsizetype i = 0; i < m_decodeHistory.size(); ++i) {
        // A copy, captured by value in the copy button's lambda, so the button hands over the text
        // of its own card without looking at the list again.
        const QString entry = m_decodeHistory.at(i);
        auto *card = new QWidget(m_historyView);
        card->setObjectName(u"historyEntry"_s);
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(u"#historyEntry { border: 1px solid %1; border-radius: 8px; }"_s.arg(
                theme::cssColor(border)));
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(12, 8, 8, 8);
        auto *head = new QHBoxLayout;
        // The first card carries the section heading, later ones a badge with their one-based
        // number: i = 1 shows 2.
        if (i == 0) {
            head->addWidget(heading(localizedText(u"decode_results"_s), card));
        } else {
            auto *badge = new QLabel(
                    localizedTextWith(u"nth_decode"_s, {{u"n"_s, QString::number(i + 1)}}), card);
            badge->setObjectName(u"nthDecodeBadge"_s);
            badge->setStyleSheet(
                    u"background: %1; color: %2; border-radius: 6px; padding: 2px 8px;"_s.arg(
                            theme::cssColor(theme::color(theme::colors::infoTint)),
                            theme::cssColor(theme::color(theme::colors::primary))));
            head->addWidget(badge);
        }
        head->addStretch(1);
        QToolButton *copy = iconButton(u"copyEntry"_s, u"content_copy"_s, card);
        connect(copy, &QToolButton::clicked, this, [this, entry] {
            if (m_hooks.copyText)
                m_hooks.copyText(entry);
            if (m_hooks.showToast)
                m_hooks.showToast(localizedText(u"copied_to_clipboard"_s));
        });
        head->addWidget(copy);
        layout->addLayout(head);
        auto *text = new QLabel(entry, card);
        text->setObjectName(u"entryText"_s);
        // Decoded text may hold markup, such as "<b>" from "%3Cb%3E"; it has to appear literally.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
        // Runs the same decoding that continueDecodeFrom() will run, so the button appears where a
        // further step succeeds. An input that could not be decoded is listed as it is and gets no
        // button. Limiting it to the last card means the next result is added at the end.
        if (i == m_decodeHistory.size() - 1 && url_codec::tryDecode(entry)) {
            auto *more = new QPushButton(
                    MaterialIcon::icon(u"refresh"_s, theme::color(theme::colors::primary)),
                    localizedText(u"continue_decode"_s), card);
            more->setObjectName(u"continueDecode"_s);
            more->setFlat(true);
            connect(more, &QPushButton::clicked, this, [this, i] { continueDecodeFrom(i); });
            layout->addWidget(more, 0, Qt::AlignLeft);
        }
        m_historyLayout->addWidget(card);
    }
}
