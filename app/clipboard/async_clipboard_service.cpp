#include "clipboard/async_clipboard_service.h"

#include "clipboard/clipboard_manager.h"
#include "core/clock.h"
#include "core/host.h"
#include "core/with_timeout.h"
#include "host_api/selected_text_reader.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr auto kGrabLimit = 3000ms;
constexpr auto kCopyLimit = 1000ms;
constexpr auto kReadLimit = 3000ms;
} // namespace

QCoro::Task<std::optional<ClipboardItems>> AsyncClipboardService::safeGetScreenSelectedText()
{
    return safeGetScreenSelectedText(&ClipboardManager::instance());
}

QCoro::Task<std::optional<ClipboardItems>>
AsyncClipboardService::safeGetScreenSelectedText(ClipboardManager *manager)
{
    // At the limit the protected steps run on to their end and resume the reader themselves.
    auto grabbing = core::withTimeout(getScreenSelectedTextWithProtection(manager),
                                      intervals::limit(kGrabLimit));
    const auto result = co_await std::move(grabbing);
    if (!result)
        co_return std::nullopt;
    co_return *result;
}

QCoro::Task<std::optional<ClipboardItems>>
AsyncClipboardService::getScreenSelectedTextWithProtection(ClipboardManager *manager)
{
    // The manager lives until exit (tests keep theirs until the grab has ended).
    manager->pause();

    const std::shared_ptr<SelectedTextReader> reader = host::plugin<SelectedTextReader>();
    if (!reader) {
        qDebug().noquote() << u"🔴 屏幕文本提取失败: "_s + u"no selection reader"_s;
    } else {
        auto copying = core::withTimeout(reader->copySelection(), intervals::limit(kCopyLimit));
        const auto copied = co_await std::move(copying);
        if (!copied)
            qDebug().noquote() << u"🔴 屏幕文本提取失败: "_s + u"timed out"_s;
        else if (!copied->copied)
            qDebug().noquote() << u"🔴 屏幕文本提取失败: "_s + copied->error;
    }

    auto reading = core::withTimeout(manager->checkClipboardContentType(true),
                                     intervals::limit(kReadLimit));
    const auto items = co_await std::move(reading);
    manager->start();
    if (!items) {
        qDebug().noquote() << u"🔴 屏幕选择操作异常: "_s + u"reading the clipboard timed out"_s;
        co_return std::nullopt;
    }
    co_return *items;
}
