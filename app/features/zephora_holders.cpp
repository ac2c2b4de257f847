/*
 * Adapts the running application to the ZephoraContext interface, so that a run reaches
 * permissions, selection, language detection, image recognition and toasts through one object.
 * Most calls forward straight to a provider held by reference, which must therefore outlive this
 * object. Clipboard, ratings, actions and navigation go through the hooks given at construction.
 * An unset clipboard hook reads as no content, while the other three yield an error that the
 * caller can log.
 */
#include "features/zephora_holders.h"

#include "core/detach.h"
#include "core/notifier.h"
#include "desktop/helper.h"
#include "providers/image_recognition_provider.h"
#include "providers/setting_provider.h"
#include "providers/translate_manager_provider.h"

using namespace Qt::StringLiterals;

namespace {

// Turns an unset hook into an ordinary error result, because calling an empty std::function would
// throw std::bad_function_call.
Error missing(const char16_t *what)
{
    return fail(ErrorKind::Failed, QString::fromUtf16(what) + u" is not wired"_s);
}

} // namespace

ZephoraHolders::ZephoraHolders(SettingProvider &settings, TranslateManagerProvider &translate,
                               ImageRecognitionProvider &images, Hooks hooks)
    : m_settings(settings)
    , m_translate(translate)
    , m_images(images)
    , m_hooks(std::move(hooks))
{}

bool ZephoraHolders::isAccessAllowed() const
{
    return m_settings.isAccessAllowed();
}

void ZephoraHolders::requestAccess()
{
    core::detach(m_settings.requestAccessAllowed()); // the settings holder lives until exit
}

QCoro::Task<std::optional<ClipboardItems>> ZephoraHolders::readSelection()
{
    return Helper::getScreenSelectedText();
}

Result<std::optional<ClipboardItems>> ZephoraHolders::latestClipboard()
{
    // No hook means no clipboard content rather than an error, so a run can go on with the
    // selection alone.
    if (!m_hooks.latestClipboard)
        return std::optional<ClipboardItems>();
    return m_hooks.latestClipboard();
}

Result<ZephoraRating> ZephoraHolders::canHandle(const Feature &feature,
                                                const std::optional<ClipboardItems> &screenTexts,
                                                const std::optional<ClipboardItems> &clipboard,
                                                qint64 version)
{
    // The manager skips a feature whose rating is an error, so without this hook a run ends with
    // no candidates.
    if (!m_hooks.canHandle)
        return missing(u"the features' ratings");
    return m_hooks.canHandle(feature, screenTexts, clipboard, version);
}

Result<void> ZephoraHolders::execute(const Feature &feature,
                                     std::optional<ClipboardItems> screenTexts,
                                     std::optional<ClipboardItems> clipboard, qint64 version)
{
    if (!m_hooks.execute)
        return missing(u"the features' actions");
    return m_hooks.execute(feature, std::move(screenTexts), std::move(clipboard), version);
}

QCoro::Task<> ZephoraHolders::detectLanguage(QString text, qint64 version)
{
    // The run number is narrowed to int here, and detectedLanguage() later compares the stored
    // number with the full qint64.
    return m_translate.detectLanguageMacOS(std::move(text), int(version));
}

std::optional<std::optional<QString>> ZephoraHolders::detectedLanguage(qint64 version) const
{
    const std::optional<LanguageDetectingVersion> &record = m_translate.languageDetectingVersion();
    // A record of another run counts as no record: when run 7 asks and the record still carries 6,
    // the outer optional is empty and the language filter is skipped.
    if (!record || record->version != version)
        return std::nullopt;
    // An engaged outer optional around an empty inner one says that this run's detection finished
    // without a language.
    if (!record->sourceLanguage)
        return std::optional<QString>();
    return std::optional<QString>(record->sourceLanguage->isoCode().toString());
}

std::optional<QString> ZephoraHolders::uiLanguageCode() const
{
    return m_settings.uiLanguageCode();
}

QCoro::Task<> ZephoraHolders::recognizeImage(QByteArray image)
{
    return m_images.recognizeWithImage(std::move(image));
}

std::optional<QString> ZephoraHolders::recognizedText() const
{
    return m_images.recognizedText();
}

std::optional<bool> ZephoraHolders::recognitionSuccess() const
{
    return m_images.isSuccess();
}

void ZephoraHolders::showToast(const QString &text)
{
    // Without a current notifier the toast is dropped silently.
    if (Notifier *notifier = Notifier::current())
        notifier->showToast(text);
}

Result<void> ZephoraHolders::pushRoute(const QString &route, const QVariantMap &arguments)
{
    if (!m_hooks.pushRoute)
        return missing(u"the navigation");
    return m_hooks.pushRoute(route, arguments);
}
