#pragma once

#include "models/engine.h"

#include <QColor>
#include <QLayout>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <utility>

class QFrame;
class QLabel;
class QWidget;
class UnifiedSwitch;

// The cards of the engine page's list: one per engine, and the built-in recognition tile. Plain
// widgets that report a click and a flip of their switch; the page decides what they mean.
namespace engine_cards {

// A plain-text label of a theme role, wrapping.
QLabel *label(const QString &text, const char *role, QWidget *parent = nullptr);

// An engine's card ("engineCard", its "engineId" property set): the icon tile, the name, the
// model, the built-in badge and the switch ("engineSwitch", handed back in `toggle`). Made in
// its parent: moved into a window later, a card with a style sheet of its own is styled again.
QFrame *engineCard(const Engine &engine, bool selected, bool on, std::function<void()> onOpen,
                   std::function<void(bool)> onFlip, UnifiedSwitch *&toggle, QWidget *parent);
// The tile of local recognition ("builtInOcrTile", switch "builtInOcrSwitch").
QFrame *builtInOcrTile(bool local, std::function<void()> onChoose,
                       std::function<void(bool)> onFlip);
// The frame that marks the card of the engine open in the form.
void setSelected(QFrame *card, const char *name, bool selected);

// What a card shows of its engine: a card is kept over a render while this stays the same.
QStringList cardLook(const Engine &engine);
// The tint of an engine's tile, by its type in lower case.
QColor engineColor(const QString &type);
// Fades the widget in from `from` (0 to 1) over `duration`, growing from 95 % of its size.
void fadeIn(QWidget *widget, qreal from, std::chrono::milliseconds duration);

// The column of the engine cards. Every engine of the list has its row from the start; a row
// whose card is not built yet is as tall as the cards are, so that the list scrolls over every
// engine while only some cards exist, and a card built later moves nothing. A pass costs the
// cards it holds, not a box layout's pass over every card for each one added.
class CardColumnLayout final : public QLayout
{
public:
    explicit CardColumnLayout(QWidget *parent);
    ~CardColumnLayout() override;

    int rowCount() const { return m_rowCount; }
    // The rows and the cards in them (row, card) in place of those held before; a card left out
    // leaves the layout and stays a child of the widget.
    void setRows(int rowCount, const QList<std::pair<int, QWidget *>> &cards);
    // Puts a card into an empty row and places it at once.
    void setCard(int row, QWidget *card);
    // The first and the last row that the band from `top` to `bottom` (in the widget's
    // coordinates) meets; first > last when it meets none.
    std::pair<int, int> rowsIn(int top, int bottom) const;
    // The height of a row without its card: that of the lowest card held, 0 while none is.
    int emptyRowHeight() const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;
    Qt::Orientations expandingDirections() const override;

private:
    struct Slot
    {
        int row;
        QLayoutItem *item;
    };
    void measure() const;
    int heightOf(const QLayoutItem &item) const;
    // Calls `place(row, top, height, item)` for every row from the top, item null for an empty
    // row, until it answers false.
    template <typename Place>
    void walk(int top, Place &&place) const;

    QList<Slot> m_slots; // by row
    int m_rowCount = 0;
    mutable bool m_measured = false;
    mutable int m_emptyRowHeight = 0;
    mutable QSize m_sizeHint;
    mutable QSize m_minimumSize;
};

} // namespace engine_cards
