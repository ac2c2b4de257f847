/*
 * Derives the button's text, enabled state and spinner from the label, the callback and the
 * loading flag. The setters for these store the value and leave the rest to updateState(); the
 * kind goes to the style sheet as a property instead. While loading, a timer turns the angle and
 * asks for repaints, and paintEvent() draws the ring where the text was.
 */
#include "widgets/custom_button.h"

#include "theme/app_theme.h"
#include "theme/theme_tokens.h"

#include <QPainter>

using namespace Qt::StringLiterals;

CustomButton::CustomButton(const QString &text, std::function<void()> onPressed, ButtonType type,
                           bool isLoading, QWidget *parent)
    : QPushButton(parent)
    , m_label(text)
    , m_onPressed(std::move(onPressed))
    , m_type(type)
    , m_loading(isLoading)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_spinner.setInterval(16);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        // 12 degrees every 16 ms make a full turn in 30 ticks, about half a second.
        m_spinnerAngle = (m_spinnerAngle + 12) % 360;
        update();
    });
    connect(this, &QPushButton::clicked, this, [this] {
        // The callback is read at the press, so setOnPressed() can replace it without a new
        // connection.
        if (!m_loading && m_onPressed)
            m_onPressed();
    });
    AppTheme::setVariant(this, "buttonType", typeName(m_type));
    updateState();
}

QString CustomButton::typeName(ButtonType type)
{
    switch (type) {
    case ButtonType::primary:
        return u"primary"_s;
    case ButtonType::secondary:
        return u"secondary"_s;
    case ButtonType::outlined:
        return u"outlined"_s;
    case ButtonType::text:
        return u"text"_s;
    }
    return u"primary"_s;
}

void CustomButton::setLabel(const QString &text)
{
    m_label = text;
    updateState();
}

void CustomButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    updateState();
}

void CustomButton::setType(ButtonType type)
{
    m_type = type;
    AppTheme::setVariant(this, "buttonType", typeName(type));
}

void CustomButton::setLoading(bool loading)
{
    m_loading = loading;
    updateState();
}

void CustomButton::updateState()
{
    // m_label keeps the words while the button shows none, so they return when loading ends.
    setText(m_loading ? QString() : m_label);
    setEnabled(!m_loading && m_onPressed);
    if (m_loading)
        m_spinner.start();
    else
        m_spinner.stop();
    update();
}

void CustomButton::paintEvent(QPaintEvent *event)
{
    // The button draws itself first, so the ring lies on top.
    QPushButton::paintEvent(event);
    if (!m_loading)
        return;
    // A 20 px ring with a quarter gap, turning while the work runs: white on the filled kinds,
    // the accent on the unfilled ones, whose ground stays light.
    const bool filled = m_type == ButtonType::primary || m_type == ButtonType::secondary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(filled ? QColor(Qt::white) : theme::color(theme::colors::primary), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The 2 px pen reaches 1 px beyond this 18 px square on each side, which makes the 20 px.
    const QRectF ring(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
    // drawArc() counts in sixteenths of a degree, anticlockwise. The minus makes the ring turn
    // clockwise: an angle of 12 starts it at -192.
    painter.drawArc(ring, -m_spinnerAngle * 16, 270 * 16);
}
