#pragma once

#include "pages/qr_code/qr_history_sheet.h"
#include "pages/qr_code/qr_style.h"
#include "pages/qr_code/qr_style_sheet.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <qcorotask.h>

#include <functional>
#include <optional>

class BaseDb;
class CustomButton;
class ExactTextEdit;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QrCodeProvider;
class QrCodeView;

// What the QR page asks of the desktop; the router fills these with the host's dialogs, screen
// capture and clipboard, tests with fakes. Each may be left empty where a test does not need it.
struct QrCodePageHooks
{
    // Hides the window and goes to "/home".
    std::function<void()> close;
    // An image (for recognition) or a logo (png, jpg, jpeg); empty when cancelled.
    std::function<QCoro::Task<QByteArray>()> pickImage;
    std::function<QCoro::Task<QByteArray>()> pickLogo;
    // A screen region; none when cancelled. A failure is an error text.
    std::function<QCoro::Task<std::optional<QByteArray>>()> captureScreen;
    // The path to save an exported code to; empty when cancelled.
    std::function<QCoro::Task<QString>(QString suggestedName)> savePath;
    // Copies and shows "copied_to_clipboard".
    std::function<void(const QString &text)> copyToClipboard;
    std::function<void(const QString &text)> toast;
    // A notification at the top of the window.
    std::function<void(const QString &title, const QString &message)> notify;
};

// "/qr-code": the generator (text input, live preview, style, logo, export and recent history)
// and the recognizer (image or screen region, result and scan history) over QrCodeProvider,
// with the style sheet and the sheet of all generated codes. The style is stored under
// "qr-code-style" in `styleStore`; the logo lives as long as the page. UI thread only.
class QrCodePage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSidePanelWidth = 340;
    static constexpr int kPreviewSide = 220;
    static constexpr int kRecentHistoryRows = 4;

    QrCodePage(QrCodeProvider &qr, BaseDb &styleStore, QrCodePageHooks hooks,
               QWidget *parent = nullptr);
    ~QrCodePage() override;

    const QrStyle &style() const { return m_style; }
    const QImage &logo() const { return m_logo; } // decoded and scaled once
    bool isEditing() const { return m_isEditing; }
    // The generator's input as the user typed or was handed it (CR and no-break spaces kept).
    QString inputText() const;
    QrStyleSheet *styleSheetOverlay() const { return m_styleSheet; }
    QrHistorySheet *historySheet() const { return m_historySheet; }

    // The style sheet's Apply and Clear style.
    void applyStyle(const QrStyle &style, const QImage &logo);
    void clearStyle();
    // Export of one text as a PNG in the page's style, through the save dialog.
    void downloadQuick(const QString &text);
    void openBeautifySheet();
    void openAllHistory();

Q_SIGNALS:
    // An export ended: the path written, or empty when nothing was written.
    void exportFinished(const QString &path);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void closeSheets();
    void takeHandedText(const QString &text);
    void buildGenerator(QWidget *main, QWidget *side);
    void buildRecognizer(QWidget *main, QWidget *side);
    void render();
    void renderGeneratorHistory();
    void renderScanHistory();
    void renderPreview();
    void loadStyle();
    void saveStyle();
    void onGenerate();
    void onUploadLogo();
    void removeLogo();
    // Decodes the picked file aside; takes the logo when it is a picture, says when it is not.
    void setLogo(QByteArray logo);
    void takeLogo(QImage logo);
    void onPickImage();
    void onCaptureScreen();
    void copy(const QString &text);

    QrCodeProvider &m_qr;
    BaseDb &m_styleStore;
    QrCodePageHooks m_hooks;
    QrStyle m_style;
    QImage m_logo;
    bool m_isEditing = true;

    QButtonGroup *m_tabs = nullptr;
    QWidget *m_generatorMain = nullptr;
    QWidget *m_generatorSide = nullptr;
    QWidget *m_recognizerMain = nullptr;
    QWidget *m_recognizerSide = nullptr;
    ExactTextEdit *m_input = nullptr;
    CustomButton *m_generate = nullptr;
    QWidget *m_recentCard = nullptr;
    QPushButton *m_more = nullptr;
    QVBoxLayout *m_recentRows = nullptr;
    QWidget *m_previewFrame = nullptr;
    QrCodeView *m_preview = nullptr;
    QLabel *m_ratioLabel = nullptr;
    QSlider *m_ratioSlider = nullptr;
    QPushButton *m_logoButton = nullptr;
    QPushButton *m_download = nullptr;
    QPlainTextEdit *m_result = nullptr;
    QVBoxLayout *m_scanRows = nullptr;
    QWidget *m_scanEmpty = nullptr;
    QStringList m_shownGenerated;
    QStringList m_shownScans;
    QPointer<QrStyleSheet> m_styleSheet;
    QPointer<QrHistorySheet> m_historySheet;
};
