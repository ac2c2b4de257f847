#include "theme/material_icon.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QResource>

#include <algorithm>
#include <span>

using namespace Qt::StringLiterals;

namespace {

struct IconCode
{
    QStringView name;
    char32_t codePoint;
};

// Sorted by name at build time.
constexpr IconCode kIconCodes[] = {
#include "material_icon_codepoints.inc"
};

void paintGlyph(QPainter &painter, const QRect &rect, const QString &name, const QColor &color)
{
    const int size = std::min(rect.width(), rect.height());
    if (size <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(MaterialIcon::font(size));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, MaterialIcon::glyph(name));
    painter.restore();
}

// Draws the glyph at the requested size; disabled icons are drawn faded.
class GlyphIconEngine final : public QIconEngine
{
public:
    GlyphIconEngine(QString name, QColor color)
        : m_name(std::move(name))
        , m_color(std::move(color))
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        paintGlyph(*painter, rect, m_name, color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), pixmap.size()), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(m_name, m_color); }
    QString key() const override { return u"material_glyph"_s; }

private:
    QString m_name;
    QColor m_color;
};

// The family of the embedded font, registered on the first call; empty when it failed.
const QString &loadedFamily()
{
    static const QString family = [] {
        // Registered from the resource's bytes in place: by its path, the font database would
        // read a copy of it now and another when the first icon is drawn.
        const QResource resource(u":/fonts/TavoluneIcons-Regular.ttf"_s);
        const int id = resource.compressionAlgorithm() == QResource::NoCompression
                ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                        reinterpret_cast<const char *>(resource.data()), resource.size()))
                : QFontDatabase::addApplicationFont(resource.fileName());
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.constFirst();
    }();
    return family;
}

} // namespace

bool MaterialIcon::ensureFontLoaded()
{
    return !loadedFamily().isEmpty();
}

QString MaterialIcon::fontFamily()
{
    const QString &family = loadedFamily();
    return family.isEmpty() ? u"Material Icons"_s : family;
}

QFont MaterialIcon::font(int pixelSize)
{
    QFont font(fontFamily());
    font.setPixelSize(std::max(1, pixelSize));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

std::optional<char32_t> MaterialIcon::codePoint(QStringView name)
{
    const std::span<const IconCode> codes(kIconCodes);
    const auto found = std::ranges::lower_bound(codes, name, {}, &IconCode::name);
    if (found == codes.end() || found->name != name)
        return std::nullopt;
    return found->codePoint;
}

QString MaterialIcon::glyph(QStringView name)
{
    if (const std::optional<char32_t> code = codePoint(name)) {
        const char32_t text[] = {*code};
        return QString::fromUcs4(text, 1);
    }
    return name.toString();
}

QIcon MaterialIcon::icon(const QString &name, const QColor &color)
{
    ensureFontLoaded();
    return QIcon(new GlyphIconEngine(name, color));
}

QPixmap MaterialIcon::pixmap(const QString &name, const QColor &color, int size,
                             qreal devicePixelRatio)
{
    ensureFontLoaded();
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        paintGlyph(painter, QRect(QPoint(), pixmap.size()), name, color);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QLabel *MaterialIcon::label(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(pixmap(name, color, size, label->devicePixelRatioF()));
    return label;
}
