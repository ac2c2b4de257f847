#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The bordered text field of forms: one line (QLineEdit) when `maxLines` is 1, else a
// multi-line editor `maxLines` rows high. With `maxLength` > 0 it refuses longer text and shows
// the "n/max" counter. validate() runs the validator, shows its error under the field and
// turns the border red until the next successful validation. Always enabled, never obscured.
class CustomTextField final : public QWidget
{
    Q_OBJECT

public:
    // The error text for the current text, or none when it is acceptable.
    using Validator = std::function<std::optional<QString>(const QString &text)>;

    CustomTextField(const QString &hintText, Validator validator = {}, int maxLines = 1,
                    int maxLength = 0, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setHintText(const QString &hintText);
    // Runs the validator; true when it reports no error (or there is none).
    bool validate();
    std::optional<QString> errorText() const { return m_error; }
    // The editing widget (QLineEdit or QPlainTextEdit), for focus and key handling.
    QWidget *editor() const;

Q_SIGNALS:
    void textChanged(const QString &text);
    // Enter in a one-line field.
    void submitted();

private:
    void onEdited();
    void showError(std::optional<QString> error);

    Validator m_validator;
    int m_maxLength;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QLabel *m_errorLabel;
    QLabel *m_counter;
    std::optional<QString> m_error;
};
