#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ExactTextEdit;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// What the URL tool page reaches outside itself; the route table wires the real ones.
struct UrlEncodeDecodeHooks
{
    std::function<void(const QString &)> copyText; // puts plain text on the clipboard
    std::function<void(const QString &)> showToast;
    std::function<void()> close; // to "/home", then hide the window
};

// Percent-encodes the input (live for a partial selection) or decodes it leniently, keeping each
// decoding in a history that can be peeled one layer further. A shown result follows the typed
// text in either mode. Nothing outlives the page. UI thread only.
class UrlEncodeDecodePage final : public QWidget
{
    Q_OBJECT

public:
    struct Selection
    {
        qsizetype start = -1;
        qsizetype end = -1;
        bool operator==(const Selection &) const = default;
        bool valid() const { return start >= 0 && end >= 0; }
    };

    // `text` is the route's parameter: decoded when it holds an escape, else encoded.
    UrlEncodeDecodePage(const QString &text, UrlEncodeDecodeHooks hooks, QWidget *parent = nullptr);
    ~UrlEncodeDecodePage() override;

    void encode();
    void decode(bool isNew = false);
    void continueDecodeFrom(qsizetype index);
    void copyToClipboard();
    void clear();

    bool isEncodeMode() const { return m_isEncodeMode; }
    const QString &errorText() const { return m_errorText; }
    const QStringList &decodeHistory() const { return m_decodeHistory; }
    QString output() const;
    ExactTextEdit *input() const { return m_input; }

private:
    void autoDetectAndProcess(const QString &text);
    void performEncode();
    void onInputOrSelectionChanged();
    void performRealTimeEncode();
    void followEditedText(Selection selection);
    // Decode mode: the text was edited; the history starts again from it.
    void followEditedDecoding();
    // Adds the decoding of `text` to the history and the output; the text itself, with the
    // error, when it cannot be decoded.
    void appendDecoding(const QString &text);
    Selection currentSelection() const;
    void setSelection(Selection selection);
    bool isPartial(Selection selection) const;
    void setErrorText(const QString &text);
    void render();
    void renderHistory();

    UrlEncodeDecodeHooks m_hooks;
    ExactTextEdit *m_input = nullptr; // the text as given: CRs and no-break spaces kept
    ExactTextEdit *m_output = nullptr; // a partial encoding keeps the rest of the input as it is
    QPushButton *m_encodeButton = nullptr;
    QPushButton *m_decodeButton = nullptr;
    QWidget *m_tipBox = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_encodeResults = nullptr;
    QWidget *m_historyView = nullptr;
    QVBoxLayout *m_historyLayout = nullptr;

    QString m_errorText;
    bool m_isEncodeMode = true;
    std::optional<Selection> m_savedSelection;
    QStringList m_decodeHistory;
    bool m_isUpdatingSelection = false;
    Selection m_lastSelection;
    QString m_lastText; // the input as the listener saw it last
};
