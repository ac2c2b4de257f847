#pragma once

#include "pages/qr_code/qr_style.h"

#include <QImage>
#include <QWidget>

#include <optional>

// A QR code drawn `side` pixels square in a style, with an optional logo in the middle. While the
// text is empty, or when it does not fit into a QR code at the style's level, it shows the
// placeholder instead: the background with a grey QR icon. The code is encoded on the first paint
// after a change. UI thread only.
class QrCodeView final : public QWidget
{
    Q_OBJECT

public:
    explicit QrCodeView(int side, QWidget *parent = nullptr);

    // `placeholderWhenEmpty`: an empty text shows the placeholder (else a code of one space).
    void setCode(const QString &text, const QrStyle &style, const QImage &logo = {},
                 double logoRatio = 0.0, bool placeholderWhenEmpty = true);
    bool showsPlaceholder() const; // encodes when needed
    int side() const { return m_side; }

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const std::optional<QImage> &image() const;

    int m_side;
    QString m_text;
    QrStyle m_style;
    QImage m_logo;
    double m_logoRatio = 0.0;
    bool m_placeholderWhenEmpty = true;
    mutable bool m_dirty = true;
    mutable std::optional<QImage> m_image;
};
