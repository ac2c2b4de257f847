#pragma once

#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

// The canvas of the clipboard history list: a header, the cards top to bottom and an optional
// footer, stacked at the canvas's width. Unlike a box layout it measures a card only when it
// joins, when its own layout changes or when the width changes, and on a change it moves only
// the rows below the first changed one: loading one more page over thousands of cards costs
// the new cards alone. The canvas sizes itself to its content (at least `minimumFill` high);
// the scroll area above it must not resize it. UI thread only.
class ClipboardCardStack final : public QWidget
{
    Q_OBJECT

public:
    ClipboardCardStack(QMargins margins, int spacing, QWidget *parent = nullptr);

    void setHeader(QWidget *header);
    void setFooter(QWidget *footer);
    void setFooterShown(bool shown);

    // The cards, top to bottom. Cards no longer listed are forgotten (their owner deletes or
    // keeps them); a list that only adds cards at the end measures and places the new ones
    // alone. `changed` cards show other content: they are measured again.
    void setCards(const QList<QWidget *> &cards, const QSet<QWidget *> &changed = {});
    const QList<QWidget *> &cards() const { return m_cards; }

    // The canvas's width and the least height it takes (the view's size).
    void fit(int width, int minimumFill);
    int contentHeight() const;

    // The widgets measured since the last call: what a change cost, for the tests.
    QSet<QWidget *> takeMeasured();

    // Short fades that never take input: a row fades in from `background` after `delay`; a row
    // that went away leaves a picture of itself that fades out over what replaced it. Callers
    // skip them while the page is hidden.
    static constexpr int kFadeMs = 150;
    void fadeIn(QWidget *row, const QColor &background, int delay = 0);
    void fadeOutGone(QWidget *row);
    int runningFades() const { return *m_fades; }

    // The rows shown when the list first appears slide up from 50 px below and fade in from
    // `background` over 300 ms, one after another by position. A picture of them moves, never
    // the rows: clicks reach the rows beneath all along. A new list ends it at once.
    static constexpr int kIntroMs = 300;
    static constexpr int kIntroStaggerMs = 50;
    static constexpr int kIntroRise = 50;
    void introduce(const QList<QWidget *> &rows, const QColor &background);
    void stopIntro();
    bool isIntroducing() const { return bool(m_intro); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int measure(QWidget *widget) const;
    int rowsTop() const; // where the first card goes
    void placeFrom(qsizetype index); // measures what needs it and moves the rows from `index`
    void placeFooter();
    void scheduleDirty();
    void placeDirty();

    QMargins m_margins;
    int m_spacing;
    int m_width = 0;
    int m_minimumFill = 0;
    QWidget *m_header = nullptr;
    QWidget *m_footer = nullptr;
    bool m_footerShown = false;
    QList<QWidget *> m_cards;
    QList<int> m_tops; // each card's top
    QHash<QWidget *, int> m_heights; // measured at m_width
    QSet<QWidget *> m_dirty;
    bool m_dirtyQueued = false;
    QSet<QWidget *> m_measured;
    std::shared_ptr<int> m_fades = std::make_shared<int>(0); // outlives the rows' animations
    QPointer<QWidget> m_intro;
};
