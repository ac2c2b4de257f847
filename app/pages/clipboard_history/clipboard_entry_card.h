#pragma once

#include "models/clipboard_history_item.h"

#include <QColor>
#include <QFrame>
#include <QPointer>

class ClipboardHistoryPage;
namespace clipboard_history {
class FloatingBar;
}
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace clipboard_history {
// The preview boxes' grey.
inline const QColor kPreviewFill{0xF5F6F9};
} // namespace clipboard_history

// One card of the clipboard history page: the type badge, the entry's time, the copy, favorite,
// pin and delete buttons, and the entry's preview by kind (text, code, link, image, file) with
// its floating buttons and, for a long text, the expanded view. A tap outside the buttons
// copies the entry. Reads its view state from the page; owned by the page's list.
class ClipboardEntryCard final : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kExpandedMaxHeight = 500;
    // A picture is read scaled to fit this: 180 px high at most, its width bounded by the card.
    static constexpr QSize kPictureBound{10'000, 180};

    ClipboardEntryCard(const ClipboardHistoryItem &item, ClipboardHistoryPage &page,
                       QWidget *parent = nullptr);

    const ClipboardHistoryItem &item() const { return m_item; }
    // Shows another entry, or the same one changed, in the widgets there are: only what differs
    // is drawn again, and the preview is rebuilt only when its kind or shape changes. False when
    // the entry is equal and nothing changed.
    bool setItem(const ClipboardHistoryItem &item);
    // Rebuilds the preview (expanded, decoded links) and the time.
    void renderPreview();
    void renderTime();
    void updateHover();

    // What the preview shows, for the tests.
    QString shownText() const;
    bool isLong() const { return m_long; }
    QStringList floatingButtons() const; // tooltip keys of the buttons shown under the mouse
    QScrollArea *expandedArea() const { return m_expandedArea; }
    QWidget *preview() const { return m_preview; }
    QColor fill() const; // the card's own background
    bool isBarFlat() const { return m_barFlat; }
    void triggerFloatingButton(const QString &key);
    // The pin and favorite marks as the card draws them.
    bool showsFavorite() const { return m_item.isFavorite; }
    bool showsPinned() const { return m_item.isPinned; }
    qreal heartScale() const { return m_heartScale; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader();
    void renderBadge();
    void renderMarks();
    bool refreshPreview(const ClipboardHistoryItem &was);
    int textWidth() const;
    QWidget *buildTextPreview();
    QWidget *buildImagePreview();
    QWidget *buildFilePreview();
    clipboard_history::FloatingBar *buildFloatingButtons(bool canExpand);
    void placeFloating();
    void detachPreview();
    void updateLong();
    void updateBar();
    void animateHeart();

    ClipboardHistoryItem m_item;
    ClipboardHistoryPage &m_page;
    QVBoxLayout *m_layout;
    QLabel *m_badge = nullptr;
    QLabel *m_time = nullptr;
    QToolButton *m_favorite = nullptr;
    QToolButton *m_pin = nullptr;
    QWidget *m_preview = nullptr;
    QWidget *m_previewBox = nullptr;
    clipboard_history::FloatingBar *m_floating = nullptr;
    QLabel *m_textLabel = nullptr;
    QScrollArea *m_expandedArea = nullptr;
    QString m_shownText;
    bool m_long = false;
    bool m_barFlat = false;
    qreal m_heartScale = 1.0;
    QPointer<QVariantAnimation> m_heartAnimation;
};
