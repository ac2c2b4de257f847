#pragma once

#include "models/engine.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ApiClient;
class EngineExportService;
class EngineFormPane;
class EngineImportRun;
class EnginesProvider;
class ImageRecognitionProvider;
class PolishManagerProvider;
class QFrame;
class QLabel;
class QProgressBar;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class UnifiedSwitch;
namespace engine_cards {
class CardColumnLayout;
}

// What the engine page works with. The polish holder serves use 1, the recognition holder use 2;
// without the exporter the import and export buttons do nothing.
struct TranslateSettingsServices
{
    EnginesProvider &engines;
    ApiClient &api;
    std::shared_ptr<EngineExportService> exporter;
    PolishManagerProvider *polish = nullptr;
    ImageRecognitionProvider *recognition = nullptr;
};

// What the page asks of the application around it.
struct TranslateSettingsHooks
{
    std::function<bool()> isLoggedIn;
    // The export (true) or import (false) password; none when the user cancelled.
    std::function<QCoro::Task<std::optional<QString>>(bool forExport)> askPassword;
    // Goes back one route (the stand-alone page's close).
    std::function<void()> goBack;
    // Opens an address in the browser; false when it could not be opened.
    std::function<QCoro::Task<bool>(QUrl url)> openUrl;
};

// The engines of one use (0 translation, 1 polish, 2 image recognition): the list with its
// switches, import and export, and on the right the create and edit form (EngineFormPane).
// `embedded` pages live inside the settings window, which owns the window set-up and the close;
// the stand-alone route declares its window and goes back when it is closed, by its back button
// or by Escape. UI thread only.
class TranslateSettingsPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxEnabledEngines = 5;

    TranslateSettingsPage(int settingType, TranslateSettingsServices services,
                          TranslateSettingsHooks hooks, bool embedded = false,
                          QWidget *parent = nullptr);
    ~TranslateSettingsPage() override;

    // The card fade-in when an engine first shows in the list.
    static constexpr std::chrono::milliseconds kFadeInDuration{300};
    // How long one step of building the list's cards may take before the interface gets a turn.
    static constexpr std::chrono::milliseconds kListStepBudget{8};

    int settingType() const { return m_settingType; }
    bool isClosing() const { return m_closing; }
    // The right pane: the engine open in the form, the companies, the save and the deletion.
    EngineFormPane &form() const { return *m_form; }

    // The switch rule of the list: at most five engines on for translation or polish.
    void toggleEngineLocalState(const Engine &engine, bool value, bool isToast = true);
    void showNewForm();
    void exportEngines();
    void importEngines();
    void chooseBuiltInRecognition();

    // The window's close button, while the stand-alone page is shown.
    void onWindowClose();

Q_SIGNALS:
    // A save, a deletion, an import or an export ran to its end (tests wait for it).
    void actionFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One engine of the list, in list order; its card is built by a later step while null.
    struct ListRow
    {
        Engine engine;
        QStringList look; // what the card shows of the engine
        QPointer<QFrame> card;
        QPointer<UnifiedSwitch> toggle;
    };

    void initWindowManager();
    // Leaves the stand-alone page for the route below it.
    void leave();
    // Asks for the export password and exports (translate_settings_transfer.cpp).
    void exportWithPassword();
    // Asks for the password of the chosen file and imports it (translate_settings_transfer.cpp).
    void importFile(const QString &path);
    // Shows how far an import is while it runs, whichever page started it.
    void followImport(EngineImportRun *run);
    void renderImport();

    // The list (translate_settings_list.cpp).
    void renderList();
    // Matches the rows to the listed engines: a card whose engine still looks the same stays,
    // the others go; the missing cards are built by buildCards().
    void syncRows(const QList<Engine> &engines);
    // Builds the missing cards of the rows the list shows, then of those a screen around them,
    // then the rest in list order, for at most one step's budget; then lets the interface run and
    // goes on in a later turn.
    void buildCards();
    // Builds the missing cards of the rows the list shows now.
    void buildShownCards();
    void buildCard(int index, bool shown);
    // The band of the card column (top, bottom) that the list shows, `screens` of its height more
    // above and below.
    std::pair<int, int> shownBand(int screens) const;
    // Puts the switch of a card built out of order in its place among the others' for Tab.
    void placeInTabOrder(int index);
    // The selection frame and the switch of a kept card.
    void updateCard(const ListRow &row) const;
    const Engine *listedEngine(const QString &id) const;
    // `shown`: built where the list shows it, so that it fades in.
    QFrame *buildEngineCard(const Engine &engine, bool shown, UnifiedSwitch *&toggle);
    QWidget *buildBuiltInTile();
    // Fades the widget in when `key` first shows, and on as long as that fade lasts.
    void fadeInOnce(QWidget *widget, const QString &key);
    // `key` shows for the first time out of sight: it never fades in.
    void shownWithoutFade(const QString &key);
    bool engineSwitchState(const Engine &engine) const;
    QList<Engine> listedEngines() const;

    int m_settingType;
    TranslateSettingsServices m_services;
    TranslateSettingsHooks m_hooks;
    bool m_embedded;
    bool m_closing = false;

    QWidget *m_body;
    QWidget *m_importProgress; // an import going on in the background
    QLabel *m_importProgressText;
    QProgressBar *m_importProgressBar;
    QFrame *m_storeBanner;
    QLabel *m_storeBannerText;
    QVBoxLayout *m_listLayout;
    QWidget *m_listNote = nullptr; // the loading or empty text, in place of the cards
    QScrollArea *m_listScroll;
    QWidget *m_cardList; // the built-in tile and the cards, kept from render to render
    QVBoxLayout *m_cardLayout;
    QWidget *m_cardColumn; // a row per listed engine, its card built or not yet
    engine_cards::CardColumnLayout *m_columnLayout;
    QPointer<QWidget> m_builtInTile;
    QList<ListRow> m_rows;
    QTimer *m_buildStep; // the list's next building step
    EngineFormPane *m_form;
    QElapsedTimer m_sinceStart;
    QHash<QString, qint64> m_firstShown; // ms of m_sinceStart
};
