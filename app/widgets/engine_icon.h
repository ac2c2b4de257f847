#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

struct Engine;

// An engine's or a company's icon: the image at its address, fitted into the box with its
// proportions kept. While the image loads, and when it cannot be loaded (or there is no address),
// a round disc in a colour of its own (picked from the id) with the first letter of the name
// stands in. Images come from http and https addresses only; each address is fetched and decoded
// once per run, off the UI thread, and shared by every icon that shows it. UI thread only.
class EngineIcon final : public QWidget
{
    Q_OBJECT

public:
    // The largest body and picture an address may give; anything larger stays the disc.
    static constexpr qint64 kMaxImageBytes = 1024 * 1024;
    static constexpr int kMaxImageSide = 4096;

    EngineIcon(const QString &engineId, const QString &name, int size = 25,
               QWidget *parent = nullptr);
    // The engine's own icon, else its company's.
    EngineIcon(const Engine &engine, int size = 25, QWidget *parent = nullptr);
    ~EngineIcon() override;

    // Shows the image at `address` once it has loaded; none or an empty text shows the disc.
    void setAddress(const std::optional<QString> &address);
    const QString &address() const { return m_address; }
    // Whether the loaded image is shown (else the disc).
    bool hasImage() const { return !m_image.isNull(); }

    QString initial() const;
    QColor discColor() const;
    static QColor colorFor(const QString &engineId);
    // Whether an address may be fetched at all: http or https with a host.
    static bool isLoadableAddress(const QString &address);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void take(const QString &address);

    QString m_id;
    QString m_name;
    int m_size;
    QString m_address;
    QImage m_image;
};
