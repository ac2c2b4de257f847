#include "widgets/engine_icon.h"

#include <QPainter>

EngineIcon::EngineIcon(const QString &engineId, const QString &name, int size, QWidget *parent)
    : QWidget(parent)
    , m_id(engineId)
    , m_name(name)
    , m_size(size)
{
    setFixedSize(size, size);
}

void EngineIcon::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

QString EngineIcon::initial() const
{
    const QString trimmed = m_name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A surrogate pair is one letter too.
    return trimmed.left(trimmed.front().isHighSurrogate() ? 2 : 1).toUpper();
}

QColor EngineIcon::colorFor(const QString &engineId)
{
    // A fixed hash (not qHash, which is seeded per process): an engine keeps its colour.
    quint32 hash = 2166136261u;
    for (const QChar c : engineId)
        hash = (hash ^ c.unicode()) * 16777619u;
    // Mid-saturated hues that keep white text readable.
    const int hue = int(hash % 360);
    return QColor::fromHsl(hue, 150, 110);
}

QColor EngineIcon::discColor() const
{
    return colorFor(m_id);
}

void EngineIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(discColor());
    painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setPixelSize(qMax(8, m_size * 11 / 20));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, initial());
}
