#pragma once

#include "widgets/page_lifecycle_mixin.h"

#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ActionButton;
class EnginesProvider;
class FavoriteProvider;
class ImageRecognitionProvider;
class LanguageSelector;
class LoadingDotsWidget;
class OptimizedTranslationResult;
class PageWindow;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SettingProvider;
class Speech;
struct SpeechTurn;
class TranslateInputField;
class TranslateManagerProvider;
class WorkspaceInputBox;

// The translate page, route "/translate": the input, the language row and one result card per
// available engine; the window's height follows the content (capped at 0.8 x the primary
// screen). All translation state lives in the holders; the page keeps only the pin, which cards
// are expanded and the window-height timer. Leaving the route cancels running translations;
// hiding the window on the route does not. (The welcome page is HomePage, a different class.)
// Owned by the route stack.
class TranslatePage final : public QWidget, public PageLifecycleMixin
{
    Q_OBJECT

public:
    // The route side of the page; the route table wires it, tests record it.
    struct Navigation
    {
        std::function<QString()> currentRouteName;
        std::function<void(QString route, QVariant arguments)> push;
        std::function<void(QString route)> go; // replaces the current page
    };

    static constexpr std::chrono::milliseconds kResizeInterval{500};
    static constexpr int kExtraHeight = 100;
    static constexpr double kMaxScreenShare = 0.8;

    TranslatePage(TranslateManagerProvider &translate, EnginesProvider &engines,
                  SettingProvider &settings, FavoriteProvider &favorites,
                  ImageRecognitionProvider *imageRecognition, Speech *speech, Navigation navigation,
                  QWidget *parent = nullptr);
    ~TranslatePage() override;

    // The primary screen's height; tests give a fake screen.
    void setScreenHeightSource(std::function<double()> source);
    // The window height for a content total: the total, but at most 0.8 x the screen's height.
    static double targetWindowHeight(double total, double screenHeight);

    bool isPinned() const { return m_isPinned; }
    bool allExpanded() const { return m_allExpanded; }
    const QMap<QString, bool> &expandedStates() const { return m_expandedStates; }
    double lastWindowHeight() const { return m_lastWindowHeight; }
    bool isPageInactive() const { return m_isPageInactive; }
    bool isResizeTimerRunning() const { return m_resizeTimer.isActive(); }
    QList<OptimizedTranslationResult *> cards() const { return m_cards; }
    OptimizedTranslationResult *card(const QString &engineId) const;

    void toggleEngineExpanded(const QString &engineId, std::optional<bool> status = std::nullopt);
    void toggleAllExpanded();
    void togglePin();
    void windowResize();
    // One tick of the window-height timer (the timer calls it every 500 ms).
    void resizeTick();

protected:
    void onPageActivated() override;
    void onPageDeactivated() override;

private:
    QWidget *buildTopBar();
    QWidget *buildInputSection();
    QWidget *buildLanguageRow();
    void render();
    void renderResults();
    void rebuildCards(const QList<QString> &engineIds);
    void initializeExpandedStates();
    void retranslate();
    void translate(const QString &text);
    void speakInput();
    void chooseSource(std::optional<QString> value);
    void chooseTarget(std::optional<QString> value);
    void swapLanguages();
    QString inputText() const;

    TranslateManagerProvider &m_translate;
    EnginesProvider &m_engines;
    SettingProvider &m_settings;
    FavoriteProvider &m_favorites;
    QPointer<ImageRecognitionProvider> m_imageRecognition;
    Speech *m_speech;
    std::shared_ptr<SpeechTurn> m_speechTurn; // who of the page and its cards spoke last
    Navigation m_navigation;
    std::function<double()> m_screenHeight;

    bool m_isPinned = false;
    bool m_allExpanded = true;
    QMap<QString, bool> m_expandedStates;
    double m_lastWindowHeight = 0;
    bool m_isPageInactive = false;
    QTimer m_resizeTimer;

    QWidget *m_banner = nullptr;
    ActionButton *m_learningToggle = nullptr;
    ActionButton *m_pin = nullptr;
    PageWindow *m_window = nullptr;
    WorkspaceInputBox *m_inputSection = nullptr;
    TranslateInputField *m_input = nullptr;
    QWidget *m_detectedChip = nullptr;
    QLabel *m_detectedName = nullptr;
    QWidget *m_recognizing = nullptr;
    QWidget *m_recognitionDone = nullptr;
    QWidget *m_noTextFound = nullptr;
    QLabel *m_imageEngineLine = nullptr;
    QWidget *m_languageRow = nullptr;
    LanguageSelector *m_source = nullptr;
    LanguageSelector *m_target = nullptr;
    QWidget *m_results = nullptr;
    QWidget *m_enginesLoading = nullptr;
    QWidget *m_enginesFailed = nullptr;
    QWidget *m_addEngine = nullptr;
    QWidget *m_resultsHeader = nullptr;
    ActionButton *m_expandAll = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QList<OptimizedTranslationResult *> m_cards;
    QList<QString> m_cardIds;
};
