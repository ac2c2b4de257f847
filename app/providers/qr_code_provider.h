#pragma once

#include "core/clock.h"
#include "models/qr_history_item.h"
#include "recognition/qr_code_probe.h"

#include <QList>
#include <QObject>

#include <functional>

class QrCodeDb;
class RecognitionCacheManager;

// State of the QR tool: the history of generated and scanned texts (newest first, one entry per
// text and type), the generator's text, the page's tab and the outcome of the last recognition.
// Shared by the QR page, the QR feature action and the one-key action (as its QR probe). Every
// change emits changed(). One instance, alive until exit (so `this` outlives every await); UI
// thread only.
class QrCodeProvider final : public QObject, public QrCodeProbe
{
    Q_OBJECT

public:
    // Decodes an encoded image; none when no code is found or the decoding fails.
    using Decoder = std::function<QCoro::Task<std::optional<QString>>(QByteArray)>;

    static constexpr int kGenerateTab = 0;
    static constexpr int kRecognizeTab = 1;

    // Starts loading the stored history; with the default decoder recognition goes to the host.
    QrCodeProvider(QrCodeDb &db, RecognitionCacheManager &caches, Clock &clock = Clock::system(),
                   Decoder decoder = {}, QObject *parent = nullptr);
    ~QrCodeProvider() override;

    // The one the root made, else one built now over the shared store and caches; glue code only.
    static QrCodeProvider &instance();

    const QList<QrHistoryItem> &history() const { return m_history; }
    QList<QrHistoryItem> historyOfType(const QString &type) const;
    const QString &generatorText() const { return m_generatorText; }
    int currentTab() const { return m_currentTab; }
    std::optional<bool> qrDetected() const override { return m_qrDetected; }
    std::optional<QString> scanResult() const override { return m_scanResult; }

    void setCurrentTab(int tab);
    void setScanResult(std::optional<QString> result);
    void setGeneratorText(const QString &text);
    void resetQrDetected() override;

    QCoro::Task<> generateQrCode(QString text);
    // An empty byte array stands for no image.
    QCoro::Task<> recognizeQrCode(QByteArray image) override;
    // Uses the one-key action's cached outcome for `version` when it has one; otherwise
    // recognises and caches the outcome for that version.
    QCoro::Task<> recognizeQrCodeCached(QByteArray image, std::optional<qint64> version);
    QCoro::Task<> addScan(QString text);
    QCoro::Task<> addGenerate(QString text);
    QCoro::Task<> removeAt(QString udid);
    QCoro::Task<> clear();
    QCoro::Task<> load();

Q_SIGNALS:
    void changed();
    // generateQrCode handed `text` to the generator: an open page shows it in its input.
    void generatorTextHanded(const QString &text);

private:
    void insert(QString text, const QString &type);
    void persist();

    QrCodeDb &m_db;
    RecognitionCacheManager &m_caches;
    Clock &m_clock;
    Decoder m_decoder;
    QList<QrHistoryItem> m_history;
    QString m_generatorText;
    int m_currentTab = kGenerateTab;
    std::optional<bool> m_qrDetected;
    std::optional<QString> m_scanResult = QString();
    static inline QrCodeProvider *s_instance = nullptr;
};
