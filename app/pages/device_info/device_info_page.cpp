/*
 * Samples system statistics on a timer and shows them as cards of labelled rows. sample asks over
 * the method channel, finishSample hands the answer to DeviceInfoValues::apply, and render copies
 * the stored values into the labels, matching them by "card.row" keys. The constructor fills in
 * all texts before the first answer arrives. At most one call is out at a time, and a failed one
 * is printed while the labels stay as they were.
 */
#include "pages/device_info/device_info_page.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/host.h"
#include "desktop/helper.h"
#include "host_api/method_channel.h"
#include "i18n/translation_lookup.h"
#include "theme/app_theme.h"
#include "theme/material_icon.h"
#include "theme/theme_tokens.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcorotask.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kChannel = "tavolune/macos_device";
// A reported temperature of exactly this value is shown as "-".
constexpr double kNoTemperature = -1000.0;
constexpr int kLabelWidth = 160;
constexpr int kCopyIconSize = 14;

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Checks the stored type because QVariant would also convert a text such as "12" or a bool to a
// number, and a wrong type should count as an error here.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Reads the answer's values by key; the first value of a wrong type is remembered and ends
// the sample.
struct Reader
{
    // A reference: the map has to outlive the reader and stay unchanged while pointers from find
    // are in use.
    const QVariantMap &map;
    // The read methods return nothing both for a missing key and for a wrong type. Only this field
    // tells the two apart, so it has to be checked before a default is stored.
    std::optional<QString> error;

    // A key that is missing and a key with a null value are treated alike.
    const QVariant *find(const QString &key) const
    {
        const auto it = map.constFind(key);
        return it == map.cend() || it->isNull() ? nullptr : &*it;
    }
    std::optional<double> number(const QString &key)
    {
        const QVariant *value = find(key);
        if (!value)
            return std::nullopt;
        if (!isNumber(*value)) {
            error = key + u" is not a number"_s;
            return std::nullopt;
        }
        return value->toDouble();
    }
    std::optional<qint64> integer(const QString &key)
    {
        const std::optional<double> value = number(key);
        if (!value)
            return std::nullopt;
        // number has already found the key and checked its type, so find cannot return null here.
        const int type = find(key)->typeId();
        // Fractions are cut off, so 3.9 becomes 3. Infinity and NaN become 0, since converting
        // them to an integer is undefined.
        if (type == QMetaType::Double || type == QMetaType::Float)
            return std::isfinite(*value) ? qint64(*value) : 0;
        // Read again as an integer, because a double cannot hold every whole number above 2^53
        // exactly.
        return find(key)->toLongLong();
    }
    std::optional<QString> text(const QString &key)
    {
        const QVariant *value = find(key);
        if (!value)
            return std::nullopt;
        if (value->typeId() != QMetaType::QString) {
            error = key + u" is not a text"_s;
            return std::nullopt;
        }
        return value->toString();
    }
};

// The coroutine's frame keeps the pending call alive until the answer has come.
QCoro::Task<MethodResult> askStats(BinaryMessenger *messenger)
{
    auto calling = messenger->invoke(QString::fromLatin1(kChannel), u"getSystemStats"_s);
    MethodResult result = co_await std::move(calling);
    co_return result;
}

} // namespace

QString DeviceInfoValues::formatRate(double bytesPerSecond)
{
    // A negative rate arises when a byte counter is lower than at the previous sample, for example
    // after it started again from zero.
    if (!std::isfinite(bytesPerSecond) || bytesPerSecond < 0)
        return u"-"_s;
    // Rates count in steps of 1024: 1536 gives "1.5 KB/s" and 1048576 gives "1.0 MB/s".
    if (bytesPerSecond >= 1024.0 * 1024.0)
        return fixed(bytesPerSecond / (1024.0 * 1024.0), 1) + u" MB/s"_s;
    return fixed(bytesPerSecond / 1024.0, 1) + u" KB/s"_s;
}

QString DeviceInfoValues::bytesToGB(double bytes)
{
    // Sizes count in steps of 1000, unlike the rates: 16000000000 bytes give "16.00 GB".
    return fixed(bytes / 1000.0 / 1000.0 / 1000.0, 2) + u" GB"_s;
}

// Returns an error text, or nothing on success. Values are stored group by group, so an error
// halfway leaves the earlier groups new and the later ones old. Some missing values reset their
// field to 0 or "-", while others keep what the previous sample stored.
std::optional<QString> DeviceInfoValues::apply(const QVariant &answer, const QDateTime &now)
{
    if (answer.typeId() != QMetaType::QVariantMap)
        return u"the statistics answer is not a map"_s;
    // A named copy, because the reader only refers to it.
    const QVariantMap map = answer.toMap();
    Reader r{map, std::nullopt};

    const double user = r.number(u"cpu_user_percent"_s).value_or(0);
    const double system = r.number(u"cpu_sys_percent"_s).value_or(0);
    const double idle = r.number(u"cpu_idle_percent"_s).value_or(0);
    // One check after three reads, so the processor figures are replaced together or not at all.
    if (r.error)
        return r.error;
    cpuUser = user;
    cpuSystem = system;
    cpuIdle = idle;
    // The total is user plus system: 12.5 and 7.5 give 20. The limit catches sums that go slightly
    // beyond 100.
    cpuTotal = std::clamp(user + system, 0.0, 100.0);

    const double memory = r.number(u"mem_used_percent"_s).value_or(0);
    if (r.error)
        return r.error;
    // The usage and pressure rows both show this one figure.
    memoryUsage = memoryPressure = std::clamp(memory, 0.0, 100.0);

    const qint64 wired = r.integer(u"mem_wired_bytes"_s).value_or(0);
    if (r.error)
        return r.error;
    wiredMemory = bytesToGB(double(wired));
    const qint64 compressed = r.integer(u"mem_compressed_bytes"_s).value_or(0);
    if (r.error)
        return r.error;
    compressedMemory = bytesToGB(double(compressed));

    qint64 app = r.integer(u"mem_app_bytes"_s).value_or(0);
    // The second key is a fallback for a first one that is missing or not positive. It is not
    // consulted when the first had a wrong type.
    if (!r.error && app <= 0)
        app = r.integer(u"apps_footprint_bytes"_s).value_or(0);
    if (r.error)
        return r.error;
    // If neither key gave a positive size, the text of the previous sample stays.
    if (app > 0)
        appMemory = bytesToGB(double(app));

    const double diskTotal = r.number(u"disk_total_bytes"_s).value_or(0);
    const double diskUsed = r.number(u"disk_used_bytes"_s).value_or(0);
    if (r.error)
        return r.error;
    // Avoids a division by zero when the total is missing or 0; both storage fields then keep
    // their values. 250 GB used of 1000 GB gives 25 and "250.00 GB / 1000.00 GB".
    if (diskTotal > 0) {
        storageUsage = std::clamp(diskUsed / diskTotal * 100.0, 0.0, 100.0);
        storageDetail = bytesToGB(diskUsed) + u" / "_s + bytesToGB(diskTotal);
    }

    const double battery = r.number(u"battery_percent"_s).value_or(0);
    if (r.error)
        return r.error;
    batteryPercent = battery;

    const std::optional<QString> source = r.text(u"power_source"_s);
    if (r.error)
        return r.error;
    powerSource = source.value_or(u"-"_s);

    const std::optional<double> health = r.number(u"battery_health_percent"_s);
    if (r.error)
        return r.error;
    // A positive health percentage is preferred, so 91.26 shows as "91.3%". Otherwise the capacity
    // is shown as a bare number; its default of -1 marks it as missing, so a real 0 is still
    // shown.
    if (health && *health > 0) {
        maxCapacity = fixed(*health, 1) + u'%';
    } else {
        const qint64 capacity = r.integer(u"battery_max_capacity"_s).value_or(-1);
        if (r.error)
            return r.error;
        if (capacity >= 0)
            maxCapacity = QString::number(capacity);
    }

    const qint64 cycles = r.integer(u"battery_cycle_count"_s).value_or(-1);
    if (r.error)
        return r.error;
    // Zero cycles is a valid count, which is why -1 stands for a missing one.
    if (cycles >= 0)
        cycleCount = QString::number(cycles);

    const std::optional<double> celsius = r.number(u"battery_temperature_c"_s);
    if (r.error)
        return r.error;
    // A missing reading replaces the old text with "-", so a stale temperature does not stay on
    // the page.
    temperature = !celsius || *celsius == kNoTemperature ? u"-"_s : fixed(*celsius, 1) + u" °C"_s;

    const std::optional<QString> ip = r.text(u"local_ip"_s);
    if (r.error)
        return r.error;
    localIp = ip.value_or(u"-"_s);

    const qint64 received = r.integer(u"net_in_bytes"_s).value_or(-1);
    const qint64 sent = r.integer(u"net_out_bytes"_s).value_or(-1);
    if (r.error)
        return r.error;
    // Both counters are needed. If either is missing, the rates and the stored baseline stay as
    // they are, and the next full sample measures over the longer time.
    if (received >= 0 && sent >= 0) {
        // A rate needs two samples, so the first one only stores the baseline.
        if (previousTime) {
            const double seconds = double(previousTime->msecsTo(now)) / 1000.0;
            // The clock may stand still or be set back. No rate is worked out then, but the
            // baseline below still moves to the new time.
            if (seconds > 0) {
                // Going from 1000000 to 1204800 bytes in 2 seconds makes 102400 bytes per second,
                // shown as "100.0 KB/s". The subtraction is done on integers, so large counters
                // lose no digits.
                download = formatRate(double(received - previousReceived) / seconds);
                upload = formatRate(double(sent - previousSent) / seconds);
            }
        }
        previousTime = now;
        previousReceived = received;
        previousSent = sent;
    }
    return std::nullopt;
}

DeviceInfoPage::DeviceInfoPage(Clock &clock, BinaryMessenger *messenger, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_messenger(messenger)
{
    setObjectName(u"deviceInfoPage"_s);
    AppTheme::setVariant(this, "surface", u"page"_s);
    // A QWidget subclass needs this for a style sheet background to be painted.
    setAttribute(Qt::WA_StyledBackground);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    m_body = new QWidget(scroll);
    m_body->setObjectName(u"deviceInfoBody"_s);
    m_grid = new QGridLayout(m_body);
    m_grid->setContentsMargins(theme::spacing::l, theme::spacing::l, theme::spacing::l,
                               theme::spacing::l);
    m_grid->setSpacing(theme::spacing::m);
    scroll->setWidget(m_body);

    // The order here is the order on the page. Each key is also the key of its translated text,
    // and card and row key joined by a dot name the value label and find its value in render. The
    // row key alone would not be enough for that, as "cpu", "battery" and "network" each name both
    // a card and a row.
    const QList<QPair<QString, QStringList>> layout{
            {u"cpu"_s, {u"cpu"_s, u"system"_s, u"user"_s, u"idle"_s}},
            {u"memory"_s,
             {u"memory_usage"_s, u"pressure"_s, u"app_memory"_s, u"wired_memory"_s,
              u"compressed"_s}},
            {u"storage"_s, {u"storage_usage"_s, u"detail"_s}},
            {u"battery"_s,
             {u"battery"_s, u"power_source"_s, u"max_capacity"_s, u"cycle_count"_s,
              u"temperature"_s}},
            {u"network"_s, {u"network"_s, u"local_ip"_s, u"upload"_s, u"download"_s}},
    };
    for (const auto &[cardKey, rowKeys] : layout) {
        Card card;
        card.key = cardKey;
        card.frame = new QFrame(m_body);
        card.frame->setObjectName(cardKey + u"Card"_s);
        AppTheme::setVariant(card.frame, "surface", u"card"_s);
        // Each card needs an effect of its own, since an effect can belong to only one widget at a
        // time; the frame takes ownership of it.
        auto *shadow = new QGraphicsDropShadowEffect(card.frame);
        shadow->setColor(AppColors::shadow());
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        card.frame->setGraphicsEffect(shadow);
        auto *column = new QVBoxLayout(card.frame);
        column->setContentsMargins(theme::spacing::l, theme::spacing::l, theme::spacing::l,
                                   theme::spacing::l);
        column->setSpacing(theme::spacing::s);
        card.title = new QLabel(card.frame);
        QFont titleFont = card.title->font();
        titleFont.setPixelSize(16);
        titleFont.setBold(true);
        card.title->setFont(titleFont);
        column->addWidget(card.title);
        auto *divider = new QFrame(card.frame);
        divider->setFrameShape(QFrame::HLine);
        divider->setObjectName(u"divider"_s);
        divider->setStyleSheet(u"color: "_s + theme::cssColor(theme::color(theme::colors::border)));
        column->addWidget(divider);
        for (const QString &rowKey : rowKeys) {
            Row row;
            row.key = rowKey;
            auto *line = new QHBoxLayout;
            line->setSpacing(theme::spacing::s);
            row.label = new QLabel(card.frame);
            row.label->setObjectName(cardKey + u'.' + rowKey + u".label"_s);
            // The fixed width lines up the values of all rows, whatever the length of the
            // translated labels.
            row.label->setFixedWidth(kLabelWidth);
            AppTheme::setVariant(row.label, "role", u"secondary"_s);
            row.value = new QLabel(card.frame);
            row.value->setObjectName(cardKey + u'.' + rowKey);
            QFont valueFont = row.value->font();
            valueFont.setWeight(QFont::Bold);
            row.value->setFont(valueFont);
            line->addWidget(row.label);
            line->addWidget(row.value);
            if (cardKey == u"network"_s && rowKey == u"local_ip"_s) {
                auto *copy = new QToolButton(card.frame);
                copy->setObjectName(u"copyLocalIp"_s);
                copy->setAutoRaise(true);
                copy->setCursor(Qt::PointingHandCursor);
                copy->setIcon(MaterialIcon::icon(u"content_copy"_s,
                                                 theme::color(theme::colors::textSecondary)));
                copy->setIconSize(QSize(kCopyIconSize, kCopyIconSize));
                // The text the row shows is copied, "-" included.
                connect(copy, &QToolButton::clicked, this,
                        [this, value = row.value] { copyText(value->text()); });
                line->addWidget(copy);
            }
            line->addStretch(1);
            column->addLayout(line);
            card.rows.append(row);
        }
        // Takes up the spare height when the neighbouring card in the same grid row is taller, so
        // the rows stay at the top.
        column->addStretch(1);
        m_cards.append(card);
    }

    connect(&TranslationLookup::instance(), &TranslationLookup::localeChanged, this,
            &DeviceInfoPage::retranslate);
    // These three need the finished card list; they give the page its texts, its arrangement and
    // its starting values.
    retranslate();
    placeCards();
    render();

    m_timer.setInterval(intervals::scaled(kSamplePeriod));
    connect(&m_timer, &QTimer::timeout, this, &DeviceInfoPage::sample);
    // Asks at once, so the first figures do not have to wait for a full timer period.
    sample();
    m_timer.start();
}

// The timer is a member: it stops with the page, and an answer still out is dropped with it.
DeviceInfoPage::~DeviceInfoPage() = default;

void DeviceInfoPage::sample()
{
    if (m_sampling)
        return; // the previous call is still out: this tick is dropped
    // The messenger is looked up on each tick unless one was passed in. While there is none, the
    // tick does nothing and a later one tries again.
    BinaryMessenger *messenger = m_messenger ? m_messenger : host::messenger();
    if (!messenger)
        return;
    // Set before the call goes out and cleared in finishSample; set afterwards, it could stay on
    // for good if the answer came at once.
    m_sampling = true;
    QCoro::connect(askStats(messenger), this,
                   [this](const MethodResult &result) { finishSample(result); });
}

void DeviceInfoPage::finishSample(const MethodResult &result)
{
    std::optional<QString> error;
    if (result.isError())
        error = u"getSystemStats: "_s + result.errorCode() + u' ' + result.errorMessage();
    else if (result.isNotImplemented())
        error = u"getSystemStats is not implemented"_s;
    else
        error = m_values.apply(result.value(), m_clock.now());
    // Cleared before the error return, otherwise one failed call would stop all further sampling.
    m_sampling = false;
    if (error) {
        core::printUncaughtAsyncError(error->toUtf8().constData());
        return;
    }
    render();
}

void DeviceInfoPage::render()
{
    const DeviceInfoValues &v = m_values;
    const auto percent = [](double value, int decimals) -> QString {
        return fixed(value, decimals) + u'%';
    };
    // A row added to the constructor's layout needs an entry here under "card.row", or it shows
    // "-".
    const QHash<QString, QString> shown{
            {u"cpu.cpu"_s, percent(v.cpuTotal, 1)},
            {u"cpu.system"_s, percent(v.cpuSystem, 1)},
            {u"cpu.user"_s, percent(v.cpuUser, 1)},
            {u"cpu.idle"_s, percent(v.cpuIdle, 1)},
            {u"memory.memory_usage"_s, percent(v.memoryUsage, 1)},
            {u"memory.pressure"_s, percent(v.memoryPressure, 1)},
            {u"memory.app_memory"_s, v.appMemory},
            {u"memory.wired_memory"_s, v.wiredMemory},
            {u"memory.compressed"_s, v.compressedMemory},
            {u"storage.storage_usage"_s, percent(v.storageUsage, 2)},
            {u"storage.detail"_s, v.storageDetail},
            {u"battery.battery"_s, percent(v.batteryPercent, 1)},
            {u"battery.power_source"_s, v.powerSource},
            {u"battery.max_capacity"_s, v.maxCapacity},
            {u"battery.cycle_count"_s, v.cycleCount},
            {u"battery.temperature"_s, v.temperature},
            // Whatever the connection is, as the page always said.
            {u"network.network"_s, u"Wi\u2011Fi"_s},
            {u"network.local_ip"_s, v.localIp},
            {u"network.upload"_s, v.upload},
            {u"network.download"_s, v.download},
    };
    for (const Card &card : std::as_const(m_cards)) {
        for (const Row &row : card.rows)
            row.value->setText(shown.value(card.key + u'.' + row.key, u"-"_s));
    }
}

void DeviceInfoPage::retranslate()
{
    // Only titles and labels depend on the language; the values are left to render.
    for (const Card &card : std::as_const(m_cards)) {
        card.title->setText(localizedText(card.key));
        for (const Row &row : card.rows)
            row.label->setText(localizedText(row.key));
    }
}

void DeviceInfoPage::placeCards()
{
    const int columns = width() >= kTwoColumnWidth ? 2 : 1;
    // Resizing calls this often, but the grid is rebuilt only when the number of columns changes.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // This takes the frames out of the grid but leaves them as children of the body, ready to be
    // added again.
    for (const Card &card : std::as_const(m_cards))
        m_grid->removeWidget(card.frame);
    // With two columns, card 3 goes to row 1, column 1, and card 4 to row 2, column 0.
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i].frame, int(i / columns), int(i % columns));
    // Both columns are set each time, so that the second gives up its share of the width when the
    // page returns to one column.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    // The stretch goes to the row after the last one, which takes spare height below the cards.
    m_grid->setRowStretch(m_grid->rowCount(), 1);
}

void DeviceInfoPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCards();
}

void DeviceInfoPage::copyText(const QString &text)
{
    Helper::copyToClipboard(text);
}
