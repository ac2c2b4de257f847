#pragma once

#include "features/zephora_manager.h"

#include <functional>

class ImageRecognitionProvider;
class SettingProvider;
class TranslateManagerProvider;

// The one-key action's view of the real application: the settings holder's permission and
// interface language, the selection through Helper, the language detection of the translate
// holder, the image recognition holder and the toast facility. What other parts provide (the
// latest clipboard read, the features' ratings and actions, the navigation) arrives as hooks the
// root fills; an unset hook reads as nothing there. One instance, alive until exit; UI thread only.
class ZephoraHolders final : public ZephoraContext
{
public:
    struct Hooks
    {
        std::function<Result<std::optional<ClipboardItems>>()> latestClipboard;
        std::function<Result<ZephoraRating>(const Feature &, const std::optional<ClipboardItems> &,
                                            const std::optional<ClipboardItems> &, qint64)>
                canHandle;
        std::function<Result<void>(const Feature &, std::optional<ClipboardItems>,
                                   std::optional<ClipboardItems>, qint64)>
                execute;
        std::function<Result<void>(const QString &route, const QVariantMap &arguments)> pushRoute;
    };

    ZephoraHolders(SettingProvider &settings, TranslateManagerProvider &translate,
                   ImageRecognitionProvider &images, Hooks hooks);

    bool isAccessAllowed() const override;
    void requestAccess() override;
    QCoro::Task<std::optional<ClipboardItems>> readSelection() override;
    Result<std::optional<ClipboardItems>> latestClipboard() override;
    Result<ZephoraRating> canHandle(const Feature &feature,
                                    const std::optional<ClipboardItems> &screenTexts,
                                    const std::optional<ClipboardItems> &clipboard,
                                    qint64 version) override;
    Result<void> execute(const Feature &feature, std::optional<ClipboardItems> screenTexts,
                         std::optional<ClipboardItems> clipboard, qint64 version) override;
    QCoro::Task<> detectLanguage(QString text, qint64 version) override;
    std::optional<std::optional<QString>> detectedLanguage(qint64 version) const override;
    std::optional<QString> uiLanguageCode() const override;
    QCoro::Task<> recognizeImage(QByteArray image) override;
    std::optional<QString> recognizedText() const override;
    std::optional<bool> recognitionSuccess() const override;
    void showToast(const QString &text) override;
    Result<void> pushRoute(const QString &route, const QVariantMap &arguments) override;

private:
    SettingProvider &m_settings;
    TranslateManagerProvider &m_translate;
    ImageRecognitionProvider &m_images;
    Hooks m_hooks;
};
