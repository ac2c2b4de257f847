#pragma once

#include "models/qr_history_item.h"

#include <QFrame>

#include <functional>

class QLabel;

// One row of the QR history lists: optionally the entry's code as a 50 px thumbnail, the text in
// at most two lines, the date, and icon buttons for the actions it is given (download, copy,
// delete). A click elsewhere on the row runs `tap`. Holds a copy of its entry; UI thread only.
class QrHistoryRow final : public QFrame
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> tap;
        std::function<void()> download; // with the thumbnail: the generated rows
        std::function<void()> copy;
        std::function<void()> remove;
    };

    static constexpr int kThumbnailSide = 50;

    QrHistoryRow(const QrHistoryItem &item, Actions actions, QWidget *parent = nullptr);

    const QrHistoryItem &item() const { return m_item; }
    // "2026-03-10 09:05": the local date and time, minutes precision.
    static QString formatTime(const QDateTime &time);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideTitle();

    QrHistoryItem m_item;
    Actions m_actions;
    QLabel *m_title;
};

// The hint of an empty list: a large grey QR icon above the text, in the middle of the space.
QWidget *makeQrEmptyHint(const QString &text, QWidget *parent);
