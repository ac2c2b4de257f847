#include "channels/launch_at_startup_channel.h"

#include "host_api/method_channel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace launch_at_startup {

namespace {

// One Exec= argument as a desktop entry value. Readers undo three layers in turn: the string
// escapes (\\ \n \t \r), then the Exec quoting, then the field codes (%%). So the backslash
// that quotes " ` $ \ inside the double quotes is itself written escaped.
QString quoteExecArgument(const QString &argument)
{
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    const bool needsQuotes = std::any_of(argument.cbegin(), argument.cend(),
                                         [](QChar c) { return reserved.contains(c); });
    QString escaped;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            escaped += u"\\\\"_s; // the quoting backslash, escaped as a string
        if (c == u'\\')
            escaped += u"\\\\"_s;
        else if (c == u'\n')
            escaped += u"\\n"_s;
        else if (c == u'\t')
            escaped += u"\\t"_s;
        else if (c == u'\r')
            escaped += u"\\r"_s;
        else if (c == u'%')
            escaped += u"%%"_s;
        else
            escaped += c;
    }
    return needsQuotes ? u'"' + escaped + u'"' : escaped;
}

// Lines of the entry's [Desktop Entry] group, key → value.
QHash<QString, QString> readEntry(const QString &path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]"_s;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inMainGroup && equals > 0)
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

} // namespace

QString autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + u"/autostart/tavolune.desktop"_s;
}

bool isEnabled()
{
    const QHash<QString, QString> entry = readEntry(autostartEntryPath());
    if (entry.isEmpty() || entry.value(u"Type"_s) != u"Application"_s)
        return false;
    // A desktop that switched the entry off, or hid it, does not start it.
    if (entry.value(u"Hidden"_s) == u"true"_s)
        return false;
    if (entry.value(u"X-GNOME-Autostart-enabled"_s) == u"false"_s)
        return false;
    return !entry.value(u"Exec"_s).isEmpty();
}

void setEnabled(bool enabled, const QString &executable)
{
    const QString path = autostartEntryPath();
    if (!enabled) {
        if (QFile::exists(path) && !QFile::remove(path))
            qWarning().noquote() << u"launch_at_startup: cannot remove "_s + path;
        return;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning().noquote() << u"launch_at_startup: cannot create the autostart folder"_s;
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning().noquote() << u"launch_at_startup: cannot write "_s + path;
        return;
    }
    const QString text = u"[Desktop Entry]\n"
                         u"Type=Application\n"
                         u"Name=Quenby\n"
                         u"Exec="_s
            + quoteExecArgument(executable)
            + u"\n"
              u"Terminal=false\n"
              u"X-GNOME-Autostart-enabled=true\n"_s;
    file.write(text.toUtf8());
    if (!file.commit())
        qWarning().noquote() << u"launch_at_startup: cannot write "_s + path;
}

void registerChannel(BinaryMessenger &messenger)
{
    MethodChannel channel(messenger, QString::fromLatin1(kChannel));
    channel.setMethodCallHandler([](const MethodCall &call, MethodReply reply) {
        if (call.method == u"launchAtStartupIsEnabled"_s) {
            reply.success(isEnabled());
        } else if (call.method == u"launchAtStartupSetEnabled"_s) {
            // Absent or malformed arguments change nothing; the answer is empty either way.
            if (call.arguments.typeId() == QMetaType::QVariantMap) {
                const QVariant value = call.arguments.toMap().value(u"setEnabledValue"_s);
                if (value.typeId() == QMetaType::Bool)
                    setEnabled(value.toBool(), QCoreApplication::applicationFilePath());
            }
            reply.success();
        } else {
            reply.notImplemented();
        }
    });
}

} // namespace launch_at_startup
