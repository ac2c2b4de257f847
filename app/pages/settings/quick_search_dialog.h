#pragma once

#include "models/search_engine_config.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <qcorotask.h>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class UnifiedDialog;

// Stores a chosen quick-search engine.
using SaveSearchEngine = std::function<QCoro::Task<>(SearchEngineConfig config)>;

// The content of the quick-search engine dialog: a list of the four presets and "custom", and
// for "custom" a URL template field in which "@(q)" stands for the search text. Confirm stores
// the choice (a custom template trimmed, and refused without "@(q)") and then calls `onSaved`;
// cancel calls `onCancel`. UI thread only.
class QuickSearchSettingsDialogContent final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    // The list entry that stands for a custom template.
    static inline const QString kCustomEntry = QStringLiteral("custom");

    QuickSearchSettingsDialogContent(SearchEngineConfig config, bool isCustom,
                                     std::function<void()> onCancel, std::function<void()> onSaved,
                                     SaveSearchEngine save, QWidget *parent = nullptr);
    ~QuickSearchSettingsDialogContent() override;

    // The modal dialog around a new content: title, the content and the two actions.
    static UnifiedDialog *create(SearchEngineConfig config, bool isCustom,
                                 std::function<void()> onCancel, std::function<void()> onSaved,
                                 SaveSearchEngine save, QWidget *parent);
    // The built-in presets, in list order; the first is the one used when nothing is stored.
    static QList<SearchEngineConfig> presets();

    const SearchEngineConfig &tempConfig() const { return m_tempConfig; }
    bool isCustom() const { return m_isCustom; }
    // The entry shown as selected: a preset name or kCustomEntry.
    QString selectedEntry() const;
    QString urlText() const;

    // A choice in the list: kCustomEntry or a preset name.
    void choose(const QString &entry);
    void cancel();
    void confirm();

    QComboBox *engineList() const { return m_list; }
    QLineEdit *urlField() const { return m_url; }
    QWidget *customSection() const { return m_customSection; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *confirmButton() const { return m_confirmButton; }

private:
    void render();

    SearchEngineConfig m_tempConfig;
    bool m_isCustom;
    std::function<void()> m_onCancel;
    std::function<void()> m_onSaved;
    SaveSearchEngine m_save;
    bool m_saving = false;

    QComboBox *m_list = nullptr;
    QWidget *m_customSection = nullptr;
    QLineEdit *m_url = nullptr;
    // Owned by the dialog once there is one.
    QPointer<QPushButton> m_cancelButton;
    QPointer<QPushButton> m_confirmButton;
};
