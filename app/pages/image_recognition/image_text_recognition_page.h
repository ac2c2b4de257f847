#pragma once

#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class FlowLayout;
class ImageRecognitionProvider;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class RecognitionImagePreview;

// What the page asks of the rest of the application; the route table wires them.
struct ImageTextRecognitionHooks
{
    std::function<void(QString route, QVariant arguments)> push;
    std::function<void(QString route)> replace; // replaces the current route
    std::function<void()> onPageActivated; // the translate holder's page activation
};

// Route "/image-text-recognition": choose an image (file picker, screen region or a file dropped
// on the page), have its text recognised by the system or the chosen engine, read and copy it.
// Shows only what the recognition holder holds: it keeps no recognition state of its own, and
// drops the holder's image and text when it goes. Owned by the route stack; UI thread only.
class ImageTextRecognitionPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 10;
    static constexpr int kPreviewHeight = 200;

    ImageTextRecognitionPage(ImageRecognitionProvider &holder, ImageTextRecognitionHooks hooks,
                             QWidget *parent = nullptr);
    ~ImageTextRecognitionPage() override;

    // The text of the result body as shown, and how it is shown ("error", "empty", "text" or
    // "none" while nothing has arrived).
    QString resultText() const;
    QString resultKind() const { return m_resultKind; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void render();
    void retranslate();
    void recognize();
    void pickImage();
    void recognizeDropped(QByteArray image);
    void takePhoto();
    void copyRecognizedText();
    void openEngineSettings();
    void spinIndicator();

    ImageRecognitionProvider &m_holder;
    ImageTextRecognitionHooks m_hooks;
    QString m_resultKind;
    QFrame *m_panel;
    QToolButton *m_settingsButton;
    QToolButton *m_closeButton;
    QWidget *m_emptySelection;
    QLabel *m_selectHint;
    QPushButton *m_pickButton;
    QPushButton *m_screenshotButton;
    QWidget *m_imageSelection;
    RecognitionImagePreview *m_preview;
    std::optional<QByteArray> m_previewBytes; // what the preview shows, decoded once aside
    quint64 m_previewRun = 0; // the decoding whose picture the preview takes
    QPushButton *m_recognizeButton;
    QPushButton *m_pickAgainButton;
    QPushButton *m_screenshotAgainButton;
    QPushButton *m_clearButton;
    QFrame *m_resultCard;
    QPushButton *m_engineLabel;
    QLabel *m_statusIcon;
    QToolButton *m_copyButton;
    QLabel *m_resultBody;
    QTimer m_spinner;
    int m_spinAngle = 0;
};
