/*
 * Replaces the desktop facilities behind the host_api interfaces with fakes that a test steers
 * through public members. FakeDesktop creates one of each and registers it under its interface, so
 * code that asks the registry meets the same objects the test sets up and inspects. The capturer
 * shares the clipboard with the test, since a capture empties it first.
 */
#pragma once

#include "host_api/clipboard.h"
#include "host_api/file_revealer.h"
#include "host_api/plugin_registry.h"
#include "host_api/screen_capturer.h"
#include "host_api/selected_text_reader.h"
#include "host_api/url_launcher.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

// An in-memory clipboard. items() can be held open to make concurrent reads overlap.
class FakeClipboard final : public Clipboard
{
    Q_OBJECT

public:
    // One clipboard item, which may offer text, a file and several image formats at once. The
    // source file fills it by position, so the order of the first three members matters.
    struct Entry
    {
        std::optional<QString> text;
        std::optional<QUrl> fileUrl;
        QMap<Format, QByteArray> images;
        bool secret = false;
    };

    void setEntries(QList<Entry> entries);
    const QList<Entry> &entries() const { return m_entries; }

    // Holds calls of items() made from now on until release(); the read methods for single items
    // are not held.
    void hold() { m_held = true; }
    void release();
    bool failItems = false;
    // Makes readText() alone fail: items() still lists the text format, as when contents vanish
    // between the two calls.
    bool failText = false;
    int itemsCalls = 0;

    QCoro::Task<std::optional<QList<Item>>> items() override;
    QCoro::Task<std::optional<QString>> readText(qsizetype item) override;
    QCoro::Task<std::optional<QUrl>> readFileUrl(qsizetype item) override;
    QCoro::Task<std::optional<QByteArray>> readImage(qsizetype item, Format format) override;
    void setText(const QString &text) override;
    void setImageFile(const QUrl &file, const QByteArray &encodedImage) override;
    void clear() override;

Q_SIGNALS:
    // Wakes the held items() calls; a change of the contents is told by changed() instead.
    void released();

private:
    QList<Entry> m_entries;
    bool m_held = false;
};

// Runs a test-given action as the platform's selection copy.
class FakeSelectedTextReader final : public SelectedTextReader
{
public:
    // By default the copy leaves the clipboard alone; a test that needs selected text puts it
    // there in its own action.
    std::function<Outcome()> onCopy = [] {
        return Outcome{true, {}};
    };
    QCoro::Task<Outcome> copySelection() override;
};

class FakeScreenCapturer final : public ScreenCapturer
{
public:
    // Runs on each capture, after the clipboard was emptied.
    std::function<Outcome()> onCapture = [] {
        // Without an action of the test, a capture counts as canceled, yet the clipboard has been
        // emptied.
        return Outcome{Status::Canceled, {}};
    };
    // May be null, and then a capture empties nothing; FakeDesktop sets it to its own clipboard.
    std::shared_ptr<Clipboard> clipboard;
    QString lastHint;
    QCoro::Task<Outcome> captureRegion(QString hint) override;
};

class FakeUrlLauncher final : public UrlLauncher
{
public:
    // Only canLaunch() heeds this, and it also refuses an invalid URL.
    bool launchable = true;
    QList<QUrl> launched;
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;
};

class FakeFileRevealer final : public FileRevealer
{
public:
    // Returned for each path alike, after the path was added to `revealed`.
    Outcome answer{true, 0, {}};
    QStringList revealed;
    QCoro::Task<Outcome> reveal(QString path) override;
};

// A plugin registry with every desktop facility faked.
struct FakeDesktop
{
    FakeDesktop();

    PluginRegistry registry;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeSelectedTextReader> selection = std::make_shared<FakeSelectedTextReader>();
    std::shared_ptr<FakeScreenCapturer> capturer = std::make_shared<FakeScreenCapturer>();
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    std::shared_ptr<FakeFileRevealer> revealer = std::make_shared<FakeFileRevealer>();
};
