/*
 * Answers the desktop interfaces from memory and from actions that a test supplies. Clipboard
 * writes all pass through setEntries(), which announces the change, while the reads look at the
 * entries as they stand at that moment. The other fakes record what they were asked and return a
 * preset outcome.
 */
#include "support/fake_desktop.h"

#include <qcorosignal.h>

void FakeClipboard::setEntries(QList<Entry> entries)
{
    m_entries = std::move(entries);
    Q_EMIT changed();
}

// The flag falls before the signal, so a read started by a resumed caller is not held again.
void FakeClipboard::release()
{
    m_held = false;
    Q_EMIT released();
}

QCoro::Task<std::optional<QList<Clipboard::Item>>> FakeClipboard::items()
{
    // Counted before the hold, so a test can see how many reads are waiting. The failure flag and
    // the entries are looked at only after it, so changes made meanwhile take effect.
    ++itemsCalls;
    if (m_held)
        co_await qCoro(this, &FakeClipboard::released);
    if (failItems)
        co_return std::nullopt;
    QList<Item> items;
    for (const Entry &entry : m_entries) {
        Item item;
        item.secret = entry.secret;
        if (entry.text)
            item.formats.append(Format::PlainText);
        if (entry.fileUrl)
            item.formats.append(Format::FileUrl);
        for (auto it = entry.images.cbegin(); it != entry.images.cend(); ++it)
            item.formats.append(it.key());
        items.append(item);
    }
    co_return items;
}

QCoro::Task<std::optional<QString>> FakeClipboard::readText(qsizetype item)
{
    if (failText || item >= m_entries.size())
        co_return std::nullopt;
    // An entry without text gives an empty string, not a failure; readFileUrl() gives nullopt for
    // a missing URL.
    co_return m_entries.at(item).text.value_or(QString());
}

QCoro::Task<std::optional<QUrl>> FakeClipboard::readFileUrl(qsizetype item)
{
    if (item >= m_entries.size() || !m_entries.at(item).fileUrl)
        co_return std::nullopt;
    co_return *m_entries.at(item).fileUrl;
}

QCoro::Task<std::optional<QByteArray>> FakeClipboard::readImage(qsizetype item, Format format)
{
    if (item >= m_entries.size())
        co_return std::nullopt;
    // A format the entry lacks gives an empty array; only an index past the end gives nullopt.
    co_return m_entries.at(item).images.value(format);
}

void FakeClipboard::setText(const QString &text)
{
    setEntries({Entry{text, {}, {}}});
}

void FakeClipboard::setImageFile(const QUrl &file, const QByteArray &encodedImage)
{
    setEntries({Entry{{}, file, {{Format::Png, encodedImage}}}});
}

void FakeClipboard::clear()
{
    setEntries({});
}

QCoro::Task<SelectedTextReader::Outcome> FakeSelectedTextReader::copySelection()
{
    co_return onCopy();
}

QCoro::Task<ScreenCapturer::Outcome> FakeScreenCapturer::captureRegion(QString hint)
{
    lastHint = hint;
    // Emptied before the action runs, so an image that onCapture puts there survives.
    if (clipboard)
        clipboard->clear();
    co_return onCapture();
}

QCoro::Task<bool> FakeUrlLauncher::canLaunch(QUrl url)
{
    co_return launchable &&url.isValid();
}

QCoro::Task<bool> FakeUrlLauncher::launch(QUrl url)
{
    // Recorded whatever canLaunch() would say: `launchable` has no effect here.
    launched.append(url);
    co_return true;
}

QCoro::Task<FileRevealer::Outcome> FakeFileRevealer::reveal(QString path)
{
    revealed.append(path);
    co_return answer;
}

FakeDesktop::FakeDesktop()
{
    capturer->clipboard = clipboard;
    registry.add<Clipboard>(clipboard);
    registry.add<ScreenCapturer>(capturer);
    registry.add<SelectedTextReader>(selection);
    registry.add<UrlLauncher>(launcher);
    registry.add<FileRevealer>(revealer);
}
