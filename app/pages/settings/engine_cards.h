#pragma once

#include "models/engine.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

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
// model, the built-in badge and the switch ("engineSwitch", handed back in `toggle`).
QFrame *engineCard(const Engine &engine, bool selected, bool on, std::function<void()> onOpen,
                   std::function<void(bool)> onFlip, UnifiedSwitch *&toggle);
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

} // namespace engine_cards
