#pragma once

#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class NoticeProvider;
class OwnWindow;
class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
struct Notice;

// Loads the notices' images over http or https (nothing else is fetched) and keeps them for the
// page's lifetime; a failed load is remembered as failed. Belongs to one page; UI thread only.
class NoticeImageLoader final : public QObject
{
    Q_OBJECT

public:
    explicit NoticeImageLoader(QObject *parent = nullptr);

    static bool isFetchable(const QUrl &url);
    // The image once loaded, none while loading or after a failure.
    std::optional<QPixmap> image(const QString &url) const;
    bool hasFailed(const QString &url) const { return m_failed.contains(url); }
    // Starts the load unless it ran or runs; loaded() follows either way.
    void load(const QString &url);

Q_SIGNALS:
    void loaded(const QString &url);
    void progress(const QString &url, qint64 received, qint64 total);

private:
    QNetworkAccessManager *m_network;
    QHash<QString, QPixmap> m_images;
    QSet<QString> m_failed;
    QSet<QString> m_running;
};

// One enlarged image, fitted to the view: the wheel zooms it around the pointer (up to
// kMaxZoom times the fitted size), a drag moves a zoomed image, a double click switches between
// fitted and twice that. While there is no image it shows a message instead. A sideways drag of
// the fitted image asks for the next or previous page. UI thread only.
class NoticeImageView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMaxZoom = 5.0;
    static constexpr double kWheelStep = 1.25; // per notch of the wheel
    static constexpr int kSwipeDistance = 80;

    explicit NoticeImageView(QWidget *parent = nullptr);

    void setImage(const QPixmap &image);
    void setMessage(const QString &text);
    bool hasImage() const { return !m_image.isNull(); }
    const QString &message() const { return m_message; }
    // 1 is the fitted size.
    double zoom() const { return m_zoom; }
    // Where the image's centre lies, relative to the view's centre.
    QPointF offset() const { return m_offset; }
    // The part of the view the image covers now.
    QRectF imageRect() const;
    void setZoom(double zoom, const QPointF &anchor);

Q_SIGNALS:
    // A sideways swipe: -1 for the previous image, 1 for the next.
    void swiped(int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSizeF fittedSize() const;
    // Keeps a zoomed image over the view: no empty strip where the image could still cover it.
    void clampOffset();

    QPixmap m_image;
    QString m_message;
    double m_zoom = 1.0;
    QPointF m_offset;
    std::optional<QPointF> m_dragFrom;
    QPointF m_pressAt;
};

// The enlarged images of one notice, one page at a time, starting at the tapped one.
class NoticeImageDialog final : public QDialog
{
    Q_OBJECT

public:
    NoticeImageDialog(QStringList urls, int index, NoticeImageLoader &loader,
                      QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);
    NoticeImageView *imageView() const { return m_image; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateImage();

    QStringList m_urls;
    int m_index;
    NoticeImageLoader &m_loader;
    QLabel *m_position;
    NoticeImageView *m_image;
    QLabel *m_dots = nullptr;
};

// "/notice": the service's notices as cards in the service's order; tapping a card marks it
// read, the top bar marks all read. Rebuilt whenever the notices holder notifies.
class NoticePage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCardSpacing = 12;
    // Each row of a notice's image grid.
    static constexpr int kTileHeight = 120;
    static constexpr int kGridSpacing = 6;

    static constexpr QSize kWindowSize{1200, 900};

    // `goBack` returns to the previous route when the user closes the window.
    explicit NoticePage(NoticeProvider &notices, std::function<void()> goBack = {},
                        QWidget *parent = nullptr);
    ~NoticePage() override;

    QPushButton *markAllButton() const { return m_markAll; }
    QStackedWidget *body() const { return m_body; }
    QList<QWidget *> cards() const { return m_cards; }
    NoticeImageLoader &images() { return m_loader; }
    // Opens the image dialog on one image of a notice.
    NoticeImageDialog *openImage(const QStringList &urls, int index);

    static QString formatCreatedAt(qint64 milliseconds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    QWidget *buildCard(const Notice &notice);
    QWidget *buildImageGrid(const QStringList &urls, QWidget *parent);

    NoticeProvider &m_notices;
    std::function<void()> m_goBack;
    OwnWindow *m_window = nullptr;
    NoticeImageLoader m_loader;
    QPushButton *m_markAll;
    QStackedWidget *m_body;
    QLabel *m_error;
    QVBoxLayout *m_list;
    QList<QWidget *> m_cards;
};
