#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

class CustomButton;
class PageWindow;
class QCheckBox;
class QFrame;
class QLabel;
class SettingProvider;

// The welcome page, route "/home": greets the user, shows whether the accessibility and screen
// recording permissions are granted (with a grant button for each that is not) and, once both
// are, explains the Zephora action and links to the tutorial website. Its start button
// dismisses it for this run, or for good with "don't show again". Once dismissed, "/home" only
// hides the window. Redraws whenever the settings holder notifies or the locale changes.
// (The translate page is TranslatePage, a different class.) Owned by the route stack.
class HomePage final : public QWidget
{
    Q_OBJECT

public:
    // The delay of the second show at start, unscaled.
    static constexpr std::chrono::milliseconds kSecondShowDelay{500};
    static constexpr int kColumnWidth = 500;
    static constexpr QSize kWindowSize{1200, 1000};
    static constexpr QSize kMinimumWindowSize{400, 600};
    static constexpr QSize kMaximumWindowSize{2000, 2000};

    explicit HomePage(SettingProvider &settings, QWidget *parent = nullptr);

    bool dontShowAgain() const { return m_dontShowAgain; }
    // Both permissions are granted: the page shows its completed form.
    bool bothGranted() const;

    // The tutorial address: the service's website from the application information, else the
    // built-in one (the service's own address); empty when there is neither.
    QString websiteUrl() const;
    static QString builtInWebsiteUrl();

private:
    void initState();
    void render();
    void start();
    void launchWebsite();
    void setSkipTaskbar(bool skip);

    SettingProvider &m_settings;
    PageWindow *m_window;
    bool m_dontShowAgain = false;

    QLabel *m_title;
    QLabel *m_description;
    QWidget *m_permissions;
    QFrame *m_accessibilityRow;
    QFrame *m_screenRecordingRow;
    QWidget *m_guide;
    QLabel *m_guideHeading;
    QLabel *m_guideText;
    QLabel *m_websiteText;
    QCheckBox *m_dontShowAgainBox;
    CustomButton *m_startButton;
};
