#pragma once

#include <QPushButton>
#include <QTimer>

#include <functional>

// The kinds of form button; the style sheet draws each (property "buttonType").
enum class ButtonType {
    primary,
    secondary,
    outlined,
    text
};

// A form button exactly 48 px high whose width comes from its layout. It shows what its fields
// say and reports presses through `onPressed`: without a callback, or while loading (a spinner
// replaces the text), it is disabled. Keeps no data of its own.
class CustomButton final : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int kHeight = 48;

    CustomButton(const QString &text, std::function<void()> onPressed,
                 ButtonType type = ButtonType::primary, bool isLoading = false,
                 QWidget *parent = nullptr);

    ButtonType type() const { return m_type; }
    bool isLoading() const { return m_loading; }
    const QString &label() const { return m_label; }

    void setLabel(const QString &text);
    void setOnPressed(std::function<void()> onPressed);
    void setType(ButtonType type);
    void setLoading(bool loading);

    static QString typeName(ButtonType type);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateState();

    QString m_label;
    std::function<void()> m_onPressed;
    ButtonType m_type;
    bool m_loading = false;
    int m_spinnerAngle = 0;
    QTimer m_spinner;
};
