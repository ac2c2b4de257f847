#pragma once

#include "pages/qr_code/qr_sheet_overlay.h"

#include <QStringList>

#include <functional>

class QToolButton;
class QVBoxLayout;
class QrCodeProvider;

// Every generated code of the history, newest first, in a modal sheet of 60 % of the window:
// rows with thumbnail, download and delete; clear-all while there is a generated entry. Follows
// the holder's changes. The back arrow deletes it. UI thread only.
class QrHistorySheet final : public QrSheetOverlay
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(const QString &text)> download;
        std::function<void(const QString &text)> tap;
    };

    QrHistorySheet(QrCodeProvider &qr, Actions actions, QWidget *window);

Q_SIGNALS:
    void closed();

private:
    void render();

    QrCodeProvider &m_qr;
    Actions m_actions;
    QToolButton *m_clearAll;
    QVBoxLayout *m_rows;
    QWidget *m_empty;
    QStringList m_shown;
};
