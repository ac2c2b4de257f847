#pragma once

#include "core/clock.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <optional>

class BinaryMessenger;
class MethodResult;
class QFrame;
class QGridLayout;
class QLabel;

// What the device information page shows, and how one statistics answer changes it. Texts that
// a sample cannot fill keep their last value ("-" at first).
struct DeviceInfoValues
{
    double cpuTotal = 0;
    double cpuSystem = 0;
    double cpuUser = 0;
    double cpuIdle = 0;
    double memoryUsage = 0;
    double memoryPressure = 0;
    QString appMemory = QStringLiteral("-");
    QString wiredMemory = QStringLiteral("-");
    QString compressedMemory = QStringLiteral("-");
    double storageUsage = 0;
    QString storageDetail = QStringLiteral("-");
    double batteryPercent = 0;
    QString powerSource = QStringLiteral("-");
    QString maxCapacity = QStringLiteral("-");
    QString cycleCount = QStringLiteral("-");
    QString temperature = QStringLiteral("-");
    QString localIp = QStringLiteral("-");
    QString upload = QStringLiteral("-");
    QString download = QStringLiteral("-");
    qint64 previousReceived = 0;
    qint64 previousSent = 0;
    std::optional<QDateTime> previousTime;

    // Applies one answer of "getSystemStats" taken at `now`. A value of the wrong type stops
    // there with its description (what was applied before it stays); none when all applied.
    std::optional<QString> apply(const QVariant &answer, const QDateTime &now);

    // Bytes per second: "-" for a negative or non-finite rate, else KB/s or MB/s (units of 1024).
    static QString formatRate(double bytesPerSecond);
    // Decimal gigabytes with two decimals.
    static QString bytesToGB(double bytes);
};

// Route "/device-info": live statistics of the machine in five cards (CPU, memory, storage,
// battery, network), asked of the host's statistics channel once a second while the page
// exists; a tick that comes while the previous call is still out is dropped. Two columns from a
// width of 720, one below. Owned by the route stack; UI thread only.
class DeviceInfoPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTwoColumnWidth = 720;
    // How often the statistics are asked for (scaled in tests).
    static constexpr std::chrono::milliseconds kSamplePeriod{1000};

    // `messenger`: where the statistics come from (the host's, when null).
    explicit DeviceInfoPage(Clock &clock = Clock::system(), BinaryMessenger *messenger = nullptr,
                            QWidget *parent = nullptr);
    ~DeviceInfoPage() override;

    const DeviceInfoValues &values() const { return m_values; }
    bool isSampling() const { return m_sampling; }
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Row
    {
        QString key;
        QLabel *label = nullptr;
        QLabel *value = nullptr;
    };
    struct Card
    {
        QString key;
        QFrame *frame = nullptr;
        QLabel *title = nullptr;
        QList<Row> rows;
    };

    void sample();
    void finishSample(const MethodResult &result);
    void render();
    void retranslate();
    void placeCards();
    void copyText(const QString &text);

    Clock &m_clock;
    BinaryMessenger *m_messenger;
    DeviceInfoValues m_values;
    bool m_sampling = false;
    QTimer m_timer;
    QList<Card> m_cards;
    QGridLayout *m_grid = nullptr;
    QWidget *m_body = nullptr;
    int m_columns = 0;
};
