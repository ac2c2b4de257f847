#pragma once

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <functional>
#include <optional>

class DialogCard;
class QAbstractButton;
class QBoxLayout;
class QLabel;
class QVBoxLayout;

// The building blocks every settings page is made of: frame, titles, cards, rows, switches,
// buttons and dialog. They lay out what they are given and forward the user's actions; none keeps
// settings state or talks to a service. They draw with the settings accent token. UI thread only.

// A turning progress ring (a three-quarter arc) of a given size and colour. It turns only while
// shown.
class UnifiedProgressRing final : public QWidget
{
    Q_OBJECT

public:
    UnifiedProgressRing(int size, const QColor &color, QWidget *parent = nullptr);

    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    int m_angle = 0;
    QTimer m_timer;
};

// The body of a settings page: a white area that scrolls vertically and insets its column by 32
// on every side.
class UnifiedSettingsContainer final : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kInset = 32;

    // `child` (optional) is added to the column first.
    explicit UnifiedSettingsContainer(QWidget *child = nullptr, QWidget *parent = nullptr);

    // The page's sections go here, top to bottom.
    QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column;
};

// A group box: its column inside a rounded light panel with a thin border and the given padding
// (20 on every side when none is given), and 16 of space below the panel.
class UnifiedSettingsCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultPadding = 20;
    static constexpr int kSpaceBelow = 16;

    explicit UnifiedSettingsCard(QWidget *child = nullptr,
                                 std::optional<QMargins> padding = std::nullopt,
                                 QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }
    QMargins padding() const;
    QFrame *panel() const { return m_panel; }

private:
    QFrame *m_panel;
    QVBoxLayout *m_column;
};

// The heading of a page: title and, 8 below it, the subtitle; 16 of space below.
class UnifiedPageTitle final : public QWidget
{
    Q_OBJECT

public:
    UnifiedPageTitle(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

// The heading of a group of cards: small, semi-bold, mid-grey, spaced letters; 12 above, 16 below.
class UnifiedSectionTitle final : public QWidget
{
    Q_OBJECT

public:
    explicit UnifiedSectionTitle(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QLabel *label() const { return m_label; }

private:
    QLabel *m_label;
};

// A toggle switch that shows the value its owner gives it. A flip by the user (click, Space)
// does not change the shown value: it emits flipped() and calls `onChanged` with the new value,
// and the owner answers with setValue() (usually from its render of the state holder). While
// loading, a 20 x 20 accent ring takes the switch's place and nothing can flip it; when loading
// ends the switch shows its value again.
class UnifiedSwitch final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kTrackSize{44, 24};
    static constexpr int kSpinnerSize = 20;

    explicit UnifiedSwitch(bool value = false, std::function<void(bool)> onChanged = {},
                           bool loading = false, QWidget *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    void setOnChanged(std::function<void(bool)> onChanged);

    // The ring shown while loading.
    UnifiedProgressRing *spinner() const { return m_spinner; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user asked for `newValue`.
    void flipped(bool newValue);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void flip();
    void placeSpinner();

    bool m_value;
    bool m_loading;
    std::function<void(bool)> m_onChanged;
    UnifiedProgressRing *m_spinner;
};

// One settings row: the icon in a tinted rounded square, title and subtitle taking the remaining
// width, and at the right end the trailing control when there is one.
class UnifiedSettingsItem final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIconSize = 20;
    static constexpr int kIconBox = 40;

    // `icon` is a Material icon name; `trailing` (may be null) becomes a child of the row.
    UnifiedSettingsItem(const QString &icon, const QString &title, const QString &subtitle,
                        QWidget *trailing = nullptr, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *trailing() const { return m_trailing; }

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_trailing;
};

// A filled, fully rounded accent button, 44 high: icon, label, and `onPressed` on a press.
// Without `onPressed` it is disabled; while loading it is disabled too and a white ring replaces
// its content, so presses are ignored whatever `onPressed` is.
class UnifiedButton final : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    static constexpr int kIconSize = 18;
    static constexpr int kSpinnerSize = 20;

    UnifiedButton(const QString &label, std::function<void()> onPressed, bool loading = false,
                  const QString &icon = {}, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    void setLabel(const QString &label);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    void setOnPressed(std::function<void()> onPressed);

    UnifiedProgressRing *spinner() const { return m_spinner; }
    QLabel *textLabel() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void updateState();

    QString m_label;
    std::function<void()> m_onPressed;
    bool m_loading;
    QLabel *m_icon;
    QLabel *m_text;
    QWidget *m_content;
    UnifiedProgressRing *m_spinner;
};

// A modal dialog card: white, radius 12, thin light-grey border, soft shadow (a plain bordered
// rectangle on a desktop without a compositor), 16 of padding around the title row, the content
// and the actions. The actions sit side by side at the right or, when they do not fit the card's
// width, stacked downwards 16 apart. The dialog does not close itself: the actions decide
// (accept(), reject()).
class UnifiedDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPadding = 16;
    static constexpr int kActionSpacing = 16;
    static constexpr int kMaximumWidth = 480;

    // Takes ownership of `title`, `content` and the actions.
    UnifiedDialog(QWidget *title, QWidget *content, QList<QAbstractButton *> actions,
                  QWidget *parent = nullptr);

    // Whether the actions are stacked (they did not fit side by side).
    bool actionsStacked() const;
    DialogCard *card() const { return m_card; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void arrangeActions();

    DialogCard *m_card;
    QWidget *m_content;
    QBoxLayout *m_actions;
    QList<QAbstractButton *> m_actionButtons;
};
