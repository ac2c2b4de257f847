#pragma once

#include "pages/qr_code/qr_sheet_overlay.h"
#include "pages/qr_code/qr_style.h"

#include <QByteArray>
#include <QImage>
#include <qcorotask.h>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QrCodeView;

// The style sheet of the QR page: edits a copy of the page's style (colours in three input
// modes, eye and module shapes, level, logo and its ratio) with a live preview of the text
// input's text. Only Apply hands the copy back; Clear style asks the page to drop the stored
// style; both then close the sheet, as does the close icon (dropping the copy). UI thread only.
class QrStyleSheet final : public QrSheetOverlay
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(const QrStyle &style, const QImage &logo)> apply;
        std::function<void()> clear;
        std::function<QCoro::Task<QByteArray>()> pickLogo; // empty when cancelled
    };

    static constexpr int kPreviewSide = 180;
    static constexpr int kRatioDivisions = 23;

    QrStyleSheet(const QrStyle &style, const QImage &logo, const QString &inputText,
                 Actions actions, QWidget *window);

    const QrStyle &copy() const { return m_copy; }
    const QImage &logo() const { return m_logo; }
    QrCodeView *preview() const { return m_preview; }

    // Decodes the picked file aside; a file that is no picture leaves the logo as it was.
    void setLogo(QByteArray logo);

Q_SIGNALS:
    void closed();

private:
    QWidget *buildColorInput(bool foreground);
    void rebuildColorInput(bool foreground);
    void render();
    void closeSheet();

    QrStyle m_copy;
    QImage m_logo;
    QString m_text;
    Actions m_actions;
    QrCodeView *m_preview = nullptr;
    QWidget *m_previewBox = nullptr;
    QButtonGroup *m_eyes = nullptr;
    QButtonGroup *m_modules = nullptr;
    QComboBox *m_ecl = nullptr;
    QComboBox *m_fgMode = nullptr;
    QComboBox *m_bgMode = nullptr;
    QVBoxLayout *m_fgInput = nullptr;
    QVBoxLayout *m_bgInput = nullptr;
    QPushButton *m_removeLogo = nullptr;
    QLabel *m_ratioLabel = nullptr;
    QSlider *m_ratioSlider = nullptr;
};
